// The exact values of a batch sweep: solving the textbook model at each
// device rate, their CSV text, and the results table the --exact-only charts
// are drawn from.
#include "batch/exact_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "batch/messages.h"
#include "batch/export/real_text.h"
#include "params/model_params.h"
#include "results/chart_scaling.h"
#include "shell/sweep_check.h"
#include "textbook/settings.h"
#include "theory/exact_solution.h"

namespace {

std::string shortestText(double x) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, x);
  return error == std::errc{} ? std::string(text, end) : std::string();
}

// The shortest text of an exact value, or "<1e-290" when it underflowed.
std::string exactText(double value, bool underflow) {
  return underflow ? "<" + shortestText(kUnderflowLimit) : shortestText(value);
}

ModelParams paramsOf(const BatchOptions& options) {
  ModelParams params{};
  setModelParams(options.params.sourceRate[1], options.params.sourceRate[2], options.params.sourceRate[3], options.params.rateFrom,
                 options.params.rateStep, options.params.rateTo, params);
  return params;
}

}  // namespace

bool solveExactSweep(const BatchOptions& options, ExactSweep& exact, std::string& problem) {
  SweepPlan plan;
  planRateSweep(paramsOf(options), plan);
  exact.count = plan.realizations < maxSteps ? plan.realizations : maxSteps;
  OneBased<double, 3> sourceRate;
  for (int k = 1; k <= 3; ++k) sourceRate[k] = options.params.sourceRate[k].value();
  for (int i = 1; i <= exact.count; ++i) {
    exact.rate[i] = plan.rate[i];
    ExactSolution solution;
    solveTextbookModel(textbookModelOf(options.textbook, plan.rate[i].value(), sourceRate), solution);
    if (!solution.solved) {
      problem = problemLine("the exact solution at device rate " + storedRealText(plan.rate[i]) +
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

void appendExactCsv(const ExactStep& step, std::string& csv) {
  for (int k = 1; k <= 3; ++k) csv += "," + exactText(step.P[k], step.underflowP[k]);
  for (int k = 1; k <= 3; ++k) csv += "," + exactText(step.M[k], step.underflowM[k]);
}

void exactResultsTable(const BatchOptions& options, const ExactSweep& exact, ResultsTable& table) {
  table = ResultsTable{};
  table.count = static_cast<decltype(table.count)>(exact.count);
  for (int i = 1; i <= exact.count; ++i) {
    table.rate[i] = exact.rate[i];
    for (int k = 1; k <= 3; ++k) {
      table.P[i][k] = exact.step[i].P[k];
      table.M[i][k] = exact.step[i].M[k];
    }
  }
  computeChartScaling(paramsOf(options), table);
}

void formatExactCsv(const ExactSweep& exact, std::string& csv) {
  csv = std::string("rate") + (kExactCsvHeader + 0) + "\n";
  for (int i = 1; i <= exact.count; ++i) {
    csv += storedRealText(exact.rate[i]);
    appendExactCsv(exact.step[i], csv);
    csv += '\n';
  }
}

namespace {

// "0.79441 ± 0.00016 inside" or "0.04894 (no interval)".
std::string withInterval(double value, double relErr, double exactValue) {
  char text[64];
  if (!(relErr < 10.0)) {
    std::snprintf(text, sizeof text, "%-10.6g (no interval)   ", value);
  } else {
    const double halfWidth = relErr * value;
    std::snprintf(text, sizeof text, "%-10.6g ± %-9.3g %-7s", value, halfWidth,
                  std::fabs(value - exactValue) <= halfWidth ? "inside" : "OUTSIDE");
  }
  return text;
}

// An exact value on the terminal: six digits, or "<1e-290".
std::string exactColumn(double value, bool underflow) {
  if (underflow) return "<" + shortestText(kUnderflowLimit);
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

void formatExactComparison(const ResultsTable& table, const BatchSteps& steps, const ExactSweep& exact,
                           std::string& text) {
  text = "rate     source  P simulated ± 95%          P exact     M simulated ± 95%          M exact\n";
  const int count = table.count < exact.count ? table.count : exact.count;
  for (int i = 1; i <= count; ++i) {
    for (int k = 1; k <= 3; ++k) {
      const BatchStep& s = steps.step[i];
      char line[256];
      const ExactStep& e = exact.step[i];
      std::snprintf(line, sizeof line, "%-8s %-7d %s %-11s %s %-11s\n", storedRealText(table.rate[i]).c_str(), k,
                    withInterval(table.P[i][k].value(), s.relErrP[k].value(), e.P[k]).c_str(),
                    exactColumn(e.P[k], e.underflowP[k]).c_str(),
                    withInterval(table.M[i][k].value(), s.relErrM[k].value(), e.M[k]).c_str(),
                    exactColumn(e.M[k], e.underflowM[k]).c_str());
      text += line;
    }
  }
}
