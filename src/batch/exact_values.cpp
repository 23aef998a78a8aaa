// The exact values of a batch sweep: solving the textbook model at each
// device rate, their CSV text, and the results table the --exact-only charts
// are drawn from.
#include "batch/exact_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "batch/messages.h"
#include "batch/export/real_text.h"
#include "batch/value_marks.h"
#include "params/model_params.h"
#include "results/chart_scaling.h"
#include "shell/sweep_check.h"
#include "textbook/settings.h"
#include "theory/exact_solution.h"

namespace {

// An exact value on the terminal: six digits, or "<1e-290".
std::string exactColumn(double value, bool underflow) {
  // The flag decides, not the value: an underflowed P or M is held as 0, and printing that would
  // pass for an exact zero.
  if (underflow) return "<" + doubleText(kUnderflowLimit);
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The shortest text of an exact value, or "<1e-290" when it underflowed.
std::string exactText(double value, bool underflow) {
  return underflow ? "<" + doubleText(kUnderflowLimit) : doubleText(value);
}

// Both the solving and the chart scaling take their parameters from here, so they work from the
// same range and step.
ModelParams paramsOf(const BatchOptions& options) {
  ModelParams params{};
  setModelParams(options.params.sourceRate[1], options.params.sourceRate[2], options.params.sourceRate[3], options.params.rateFrom,
                 options.params.rateStep, options.params.rateTo, params);
  return params;
}

}  // namespace

// Stops at the first rate without a solution. The count and the rates solved before it stay filled
// in then, so the return value alone tells whether the sweep is complete.
bool solveExactSweep(const BatchOptions& options, ExactSweep& exact, std::string& problem) {
  const ModelParams params = paramsOf(options);
  SweepCheck check;
  checkRateSweep(params, check);
  const int limit = options.exactOnly ? kMaxExactRates : maxSteps;
  // A longer sweep is cut, not refused: of 25 device rates a simulated sweep keeps 20, and
  // --exact-only keeps all 25.
  exact.count = std::min(check.realizations, limit);
  // One element more than the count, because indexing starts at 1; a count of 0 still leaves the
  // unused element 0.
  exact.rate.assign(static_cast<std::size_t>(exact.count) + 1, Real{});
  exact.step.assign(static_cast<std::size_t>(exact.count) + 1, ExactStep{});
  OneBased<double, 3> sourceRate;
  for (int k = 1; k <= 3; ++k) sourceRate[k] = options.params.sourceRate[k].value();
  Real rate = params.rateFrom;
  // Each rate comes from the one before through nextSweepRate, not from a product of i and the
  // step, so that it carries the same rounding as the sweep's own rate in row i.
  for (int i = 1; i <= exact.count; ++i, rate = nextSweepRate(rate, params)) {
    exact.rate[i] = rate;
    // Made anew for each rate, so no flag or reason is left over from the one before.
    ExactSolution solution;
    solveTextbookModel(textbookModelOf(options.textbook, rate.value(), sourceRate), solution);
    if (!solution.solved) {
      problem = problemLine("the exact solution at device rate " + storedRealText(rate) +
                            " cannot be found: " + solution.reason);
      return false;
    }
    for (int k = 1; k <= 3; ++k) {
      exact.step[i].P[k] = solution.P[k];
      exact.step[i].M[k] = solution.M[k];
      exact.step[i].underflowP[k] = solution.underflowP[k];
      exact.step[i].underflowM[k] = solution.underflowM[k];
    }
  }
  return true;
}

// Every value brings its own leading comma and no line end is added, so the row must already hold
// its first columns. The order, P1..P3 and then M1..M3, has to match kExactCsvHeader.
void appendExactCsv(const ExactStep& step, std::string& csv) {
  for (int k = 1; k <= 3; ++k) csv += "," + exactText(step.P[k], step.underflowP[k]);
  for (int k = 1; k <= 3; ++k) csv += "," + exactText(step.M[k], step.underflowM[k]);
}

bool exactResultsTable(const BatchOptions& options, const ExactSweep& exact, ResultsTable& table) {
  // Cleared before the size check, so a refusal leaves an empty table and not an earlier run's
  // rows.
  table = ResultsTable{};
  if (exact.count > maxSteps) return false;
  table.count = static_cast<decltype(table.count)>(exact.count);
  for (int i = 1; i <= exact.count; ++i) {
    table.rate[i] = exact.rate[i];
    for (int k = 1; k <= 3; ++k) {
      // The underflow flags are not carried over: such a value enters the table as plain 0.
      table.P[i][k] = exact.step[i].P[k];
      table.M[i][k] = exact.step[i].M[k];
    }
  }
  // Comes after the loop because the scaling is given the table and needs its rows in place.
  computeChartScaling(paramsOf(options), table);
  return true;
}

void formatExactTable(const ExactSweep& exact, std::string& text) {
  text = "rate     source  P exact      M exact\n";
  for (int i = 1; i <= exact.count; ++i) {
    for (int k = 1; k <= 3; ++k) {
      char line[128];
      const ExactStep& e = exact.step[i];
      // The widths are minimums: a longer text pushes the later columns to the right, and only the
      // size of the buffer cuts a line.
      std::snprintf(line, sizeof line, "%-8s %-7d %-12s %-12s\n", storedRealText(exact.rate[i]).c_str(), k,
                    exactColumn(e.P[k], e.underflowP[k]).c_str(), exactColumn(e.M[k], e.underflowM[k]).c_str());
      text += line;
    }
  }
}

void formatExactCsv(const ExactSweep& exact, std::string& csv) {
  // The header part begins with a comma, so it joins "rate" directly.
  csv = std::string("rate") + (kExactCsvHeader + 0) + "\n";
  for (int i = 1; i <= exact.count; ++i) {
    csv += storedRealText(exact.rate[i]);
    appendExactCsv(exact.step[i], csv);
    csv += '\n';
  }
}

namespace {

// "0.79441 ± 0.00016 inside", "0.04894 (no interval)", "< 0.00012 (no refusal) inside" or "(no requests)".
std::string comparedText(const ComparedValue& v, double exactValue) {
  char text[64];
  // The order of the tests matters. A source without requests has nothing to show, and a finite
  // bound is tried before the half-width, so a P of no refusal shows its bound whether or not it
  // has an interval.
  if (!v.present) {
    std::snprintf(text, sizeof text, "%-30s", "(no requests)");
  } else if (std::isfinite(v.bound)) {
    std::snprintf(text, sizeof text, "< %-8.3g (no refusal) %-7s", v.bound, exactValue <= v.bound ? "inside" : "OUTSIDE");
  } else if (!std::isfinite(v.halfWidth)) {
    std::snprintf(text, sizeof text, "%-10.6g (no interval)      ", v.value);
  } else {
    // The ends of the interval count as inside. For 0.79441 ± 0.00016 an exact 0.7943 differs by
    // 0.00011 and is inside, while 0.7940 differs by 0.00041 and is outside.
    std::snprintf(text, sizeof text, "%-10.6g ± %-9.3g %-7s", v.value, v.halfWidth,
                  std::fabs(v.value - exactValue) <= v.halfWidth ? "inside" : "OUTSIDE");
  }
  return text;
}

// A realization's value as compared: its interval from the relative measure.
ComparedValue realizationValue(const BatchStep& s, int k, Real value, Real measure, bool isP) {
  ComparedValue v;
  v.present = !withoutRequests(s, k);
  v.value = value.value();
  // The measure is relative to the value: 0.02 at a value of 0.5 gives a half-width of 0.01. NAN
  // is what comparedText takes as no interval.
  v.halfWidth = withoutInterval(measure) ? NAN : measure.value() * v.value;
  // An M gets NAN, so comparedText never takes the bound branch for it.
  v.bound = isP ? zeroRefusalBound(s, k) : NAN;
  return v;
}

}  // namespace

// Appends, as formatComparisonLine does, so a caller that wants a new table clears the text first.
void formatComparisonHeader(const char* what, std::string& text) {
  char line[160];
  std::snprintf(line, sizeof line, "rate     source  P %-28s P exact     M %-28s M exact\n", what, what);
  text += line;
}

void formatComparisonLine(Real rate, int source, const ComparedValue& P, const ComparedValue& M,
                          const ExactStep& exact, std::string& text) {
  const int k = source;
  char line[256];
  // An exact value that underflowed is compared as the 0 it is held as, although its own column
  // shows the limit.
  std::snprintf(line, sizeof line, "%-8s %-7d %s %-11s %s %-11s\n", storedRealText(rate).c_str(), k,
                comparedText(P, exact.P[k]).c_str(), exactColumn(exact.P[k], exact.underflowP[k]).c_str(),
                comparedText(M, exact.M[k]).c_str(), exactColumn(exact.M[k], exact.underflowM[k]).c_str());
  text += line;
}

void formatExactComparison(const ResultsTable& table, const BatchSteps& steps, const ExactSweep& exact,
                           std::string& text) {
  text.clear();
  formatComparisonHeader("simulated ± 95%", text);
  // The shorter of the two sets the length, so a sweep that stopped after 7 of 20 rates gives 7 *
  // 3 = 21 lines. Rows are paired by index alone, so both must come from the same sweep.
  const int count = table.count < exact.count ? table.count : exact.count;
  for (int i = 1; i <= count; ++i) {
    const BatchStep& s = steps.step[i];
    for (int k = 1; k <= 3; ++k) {
      formatComparisonLine(table.rate[i], k, realizationValue(s, k, table.P[i][k], s.relErrP[k], true),
                           realizationValue(s, k, table.M[i][k], s.relErrM[k], false), exact.step[i], text);
    }
  }
}
