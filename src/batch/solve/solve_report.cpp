// The design question's report data.
#include "batch/solve/solve_report.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "batch/export/real_text.h"
#include "batch/replications/report.h"
#include "batch/solve/rate_search.h"
#include "batch/solve/solve_text.h"
#include "batch/variant_sweep.h"
#include "textbook/settings.h"
#include "theory/variant_chain.h"

namespace {

std::string sourcesText(const BatchOptions& options) {
  return storedRealText(options.params.sourceRate[1]) + ", " + storedRealText(options.params.sourceRate[2]) + ", " +
         storedRealText(options.params.sourceRate[3]);
}

// The report's rates around the answer: kReportRates from answer / kReportSpan
// to answer × kReportSpan, the answer among them.
std::vector<double> ratesAround(double answer, double lowest) {
  std::vector<double> rates;
  for (int i = 0; i < kReportRates; ++i) {
    // Even steps of the exponent give rates a constant factor apart. Five rates with a span of 4
    // around an answer of 10 would be 2.5, 5, 10, 20 and 40. At least two rates are needed, or the
    // division is by zero.
    const double t = 2.0 * i / (kReportRates - 1) - 1.0;  // -1 .. 1
    const double rate = answer * std::pow(kReportSpan, t);
    // Rates below the slowest one the solution takes are dropped, so the curve may reach less far
    // to the left of the answer than to the right.
    if (rate >= lowest) rates.push_back(rate);
  }
  // The answer is added as the very same double, without the test against `lowest`, because the
  // callers find its row by ==. It may already be there from the exponent 0, where the factor is
  // exactly 1.
  rates.push_back(answer);
  std::sort(rates.begin(), rates.end());
  // unique removes only neighbouring duplicates, so it relies on the sort before it.
  rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
  return rates;
}

// The exact curves around the answer, the answer's own rate among them.
void addExactRows(const BatchOptions& options, const SolveOutcome& outcome, int threads, ReportData& data) {
  OneBased<double, 3> sourceRate;
  for (int k = 1; k <= 3; ++k) sourceRate[k] = options.params.sourceRate[k].value();
  TextbookModel model = textbookModelOf(options.textbook, 1.0, sourceRate);
  // The curves belong to the buffer that was found, not to the one in the options. This has to be
  // set before lowestDeviceRate and solveAtRates are given the model.
  if (outcome.question == SolveQuestion::capacity) model.capacity = outcome.capacity.capacity;
  const double answer = answerRate(outcome);
  const std::vector<double> rates = ratesAround(answer, lowestDeviceRate(model));
  std::vector<ExactSolution> solutions;
  solveAtRates(model, rates, threads, solutions);
  for (std::size_t i = 0; i < rates.size(); ++i) {
    // A rate that could not be solved leaves a gap in the curve and does not stop the report.
    if (!solutions[i].solved) continue;
    ReportRow row;
    row.rate = rates[i];
    row.replications = 0;
    for (int k = 1; k <= 3; ++k) {
      // NAN marks the value as missing. The underflowed number itself would be taken for a real
      // point, and on a logarithmic axis a zero has no place.
      row.P[k].exact = solutions[i].underflowP[k] ? NAN : solutions[i].P[k];
      row.M[k].exact = solutions[i].underflowM[k] ? NAN : solutions[i].M[k];
    }
    // Comparing doubles with == is sound here, since ratesAround put this exact value in the list.
    // Only this row gets simulated means; the others keep the exact values alone.
    if (rates[i] == answer && outcome.verified) {
      const Verification& v = outcome.verification;
      row.replications = v.replications;
      row.capped = v.capped;
      for (int k = 1; k <= 3; ++k) {
        row.P[k].value = v.P[k].mean;
        row.P[k].halfWidth = halfWidth95(v.P[k]);
        row.M[k].value = v.M[k].mean;
        row.M[k].halfWidth = halfWidth95(v.M[k]);
      }
    }
    data.rows.push_back(row);
  }
  data.simulated = outcome.verified;
  data.pAxis = ReportData::PAxis::logIfWide;  // P falls by decades around a tight target
  if (outcome.verified) {
    data.barMeaning = "the 95% interval of the mean of " + std::to_string(outcome.verification.replications) +
                      " simulations at the answer";
  }
}

// Serves the textbook, the variants and the program's model alike. The capacity wording also gives
// the rate, because the number of places answers the question only at that rate.
std::string answerText(const SolveOutcome& outcome) {
  if (outcome.question == SolveQuestion::capacity) {
    return std::to_string(answerCapacity(outcome)) + " places at device rate " + rateText(outcome.capacityRate) +
           (outcome.exact ? "" : " (a simulation estimate)");
  }
  return "device rate " + rateText(answerRate(outcome)) + (outcome.exact ? " (exact)" : " (a simulation estimate)");
}


// One row of a variant's simulated means with their intervals, every source.
void setMeans(const VariantSummaryStep& step, ReportRow& row) {
  // Sets the mean and the half-width but leaves `exact` alone, so that addVariantExactRows can lay
  // simulated means over a row that already holds exact values.
  const auto set = [](const RunningMean& mean, ReportValue& value) {
    value.value = mean.mean;
    value.halfWidth = halfWidth95(mean);
  };
  row.replications = step.P.empty() ? 0 : step.P[0].count;
  row.capped = step.capped;
  // Steps count sources from 0 and report rows from 1, so step.P[0] goes to row.P[1]. Sources past
  // kReportMaxSources are left out of the row.
  for (int k = 1; k <= static_cast<int>(step.P.size()) && k <= kReportMaxSources; ++k) {
    set(step.P[static_cast<std::size_t>(k - 1)], row.P[k]);
    set(step.M[static_cast<std::size_t>(k - 1)], row.M[k]);
    set(step.T[static_cast<std::size_t>(k - 1)], row.T[k]);
  }
  set(step.U, row.U);
}

// A variant with exact values: the curves around the answer (at the
// answer's capacity), the --verify intervals at the answer.
void addVariantExactRows(const BatchOptions& options, const SolveOutcome& outcome, int threads, ReportData& data) {
  VariantModel model = options.variant;
  if (outcome.question == SolveQuestion::capacity) model.capacity = answerCapacity(outcome);
  const double answer = answerRate(outcome);
  // A lower limit of 0 keeps all the rates; those the solution does not take are sorted out one by
  // one by variantSolvable below.
  const std::vector<double> rates = ratesAround(answer, 0.0);
  // Sized before the threads start, so each thread writes only its own element and no lock or
  // resizing is needed.
  std::vector<VariantSolution> solutions(rates.size());
  runOnThreads(rates.size(), threads, [&](std::size_t i) {
    // Each thread makes its own model at its rate; the shared `model` is only read.
    const VariantModel at = atDeviceRate(model, rates[i]);
    // When the variant cannot be solved at this rate just the reason is filled in, and the loop
    // below skips the entry because `solved` is not set.
    if (variantSolvable(at, solutions[i].reason)) solveVariant(at, solutions[i]);
  });
  for (std::size_t i = 0; i < rates.size(); ++i) {
    if (!solutions[i].solved) continue;
    ReportRow row;
    row.rate = rates[i];
    for (int k = 1; k <= model.sourceCount; ++k) {
      row.P[k].exact = solutions[i].P[static_cast<std::size_t>(k - 1)];
      row.M[k].exact = solutions[i].M[static_cast<std::size_t>(k - 1)];
      row.T[k].exact = solutions[i].T[static_cast<std::size_t>(k - 1)];
    }
    row.U.exact = solutions[i].U;
    if (rates[i] == answer && outcome.verified) setMeans(outcome.variantVerification, row);
    data.rows.push_back(row);
  }
  data.simulated = outcome.verified;
  if (outcome.verified) {
    data.barMeaning = "the 95% interval of the mean of " + std::to_string(options.solve.verify) +
                      " simulations at the answer";
  }
}

// Builds a variant's whole report except the guides, which reportFromSolve adds.
// describeVariantReport goes first: it gets the answer's buffer through `answered`, and the title
// and the leading facts are then put over and before what it wrote. The rows come from new exact
// solutions around the answer, or from the steps already simulated.
void reportFromVariantSolve(const BatchOptions& options, const SolveOutcome& outcome, int threads, ReportData& data) {
  const std::string targets = targetsText(outcome.targets);
  const bool capacity = outcome.question == SolveQuestion::capacity;
  // A rate question leaves the buffer as the model file has it, while a capacity question replaces
  // it by the answer.
  const int places = capacity ? answerCapacity(outcome) : options.variant.capacity;
  BatchOptions answered = options;  // the facts give the answer's buffer
  answered.variant.capacity = places;
  describeVariantReport(answered, data);
  if (outcome.exact) {
    addVariantExactRows(options, outcome, threads, data);
    data.model = "The exact solution of the model file's variant around the answer, " + std::to_string(places) +
                 " places. The dashed lines are the targets and the answer.";
  } else {
    // By simulation: the grid's rates, or the answer's capacity at --rate.
    const std::vector<VariantSummaryStep>& steps = outcome.variantGrid.steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // All the steps of a capacity question share one device rate, so drawing them all would
      // stack points of different buffers at the same place. The last step is the answer, as
      // estimateVariant sets gridStep to the number of steps.
      if (capacity && i + 1 != steps.size()) continue;
      ReportRow row;
      row.rate = steps[i].rate;
      setMeans(steps[i], row);
      data.rows.push_back(row);
    }
    data.barMeaning = "the 95% interval of the mean of " + std::to_string(outcome.variantGrid.replications) +
                      " replications";
    data.model = std::string("Replications of the model file's variant") +
                 (capacity ? " at the answer, " + std::to_string(places) + " places" : " on the grid") +
                 ". The dashed lines are the targets and the answer.";
  }
  const std::string question = capacity ? "the smallest buffer" : outcome.exact ? "the smallest device rate"
                                                                                : "the first grid rate";
  data.title = "Model file " + options.modelFile + " · " + question + " for every " + targets;
  // Inserted at the front, so that the question and its answer are read before the facts about the
  // model that are already in the list.
  data.facts.insert(data.facts.begin(), {{"Question", question + " at which every " + targets +
                                                         (outcome.exact ? std::string() : " by its upper 95% bound")},
                                        {"Answer", answerText(outcome)}});
  if (outcome.exact && !capacity) {
    // The tolerance is written out in the text, here and in the textbook's facts below, and does
    // not follow kRateTolerance; a change of that constant has to be made in both texts too.
    data.facts.push_back({"Search", std::to_string(outcome.rate.grid.size()) + " grid rates from " +
                                        rateText(outcome.rate.lowest) + ", " +
                                        std::to_string(outcome.rate.rootIterations) +
                                        " steps of the root finder (TOMS 748) to a relative 1e-9"});
  }
  if (outcome.exact) {
    data.facts.push_back({"Exact values", std::string("the stationary solution (") +
                                              answerVariantSolution(outcome).method + ")"});
  } else if (capacity) {
    // Both ends were tried, so an answer of 3 places stands for four capacities: 0, 1, 2 and 3.
    data.facts.push_back({"Capacities tried", "0 to " + std::to_string(places) + ", " +
                                                  std::to_string(outcome.variantGrid.replications) +
                                                  " replications each"});
  }
  if (outcome.verified) {
    data.facts.push_back({"Check", std::to_string(options.solve.verify) +
                                       " simulations at the answer, their 95% intervals as bars"});
  }
}

}  // namespace

// Chooses between three sources of rows: a variant's own report, the textbook's exact curves, or
// the program's replications. The target and answer lines are added afterwards, so they are the
// same for all three. `threads` matters only where exact curves are solved.
void reportFromSolve(const BatchOptions& options, const SolveOutcome& outcome, int threads, ReportData& data) {
  // Rows, facts and guides are appended further on, so anything left from an earlier use of `data`
  // would show up in this report.
  data = ReportData{};
  const std::string targets = targetsText(outcome.targets);
  const std::string question = outcome.question == SolveQuestion::capacity ? "the smallest buffer" : "the smallest device rate";
  if (outcome.variant) {
    reportFromVariantSolve(options, outcome, threads, data);
  } else if (outcome.exact) {
    addExactRows(options, outcome, threads, data);
    data.title = "Sources " + sourcesText(options) + " · " + question + " for every " + targets;
    data.model = "The textbook model's exact solution around the answer: shape " +
                 std::to_string(options.textbook.shape) + ", " +
                 std::to_string(outcome.question == SolveQuestion::capacity ? outcome.capacity.capacity
                                                                             : options.textbook.capacity) +
                 " places, " + (options.textbook.order == QueueOrder::fifo ? "first-in first-out" : "last-in first-out") +
                 ". The dashed lines are the targets and the answer.";
    // Replaces the whole list, as addExactRows writes no facts. The branch for the program's model
    // inserts instead, to keep the facts from reportFromReplications.
    data.facts = {{"Question", question + " at which every " + targets},
                  {"Answer", answerText(outcome)},
                  {"Model", "textbook, shape " + std::to_string(options.textbook.shape) + ", " +
                                (options.textbook.order == QueueOrder::fifo ? "fifo" : "lifo")},
                  {"Source rates", sourcesText(options)}};
    if (outcome.question == SolveQuestion::rate) {
      data.facts.push_back({"Search", std::to_string(outcome.rate.grid.size()) + " grid rates from " +
                                          rateText(outcome.rate.lowest) + ", " +
                                          std::to_string(outcome.rate.rootIterations) +
                                          " steps of the root finder (TOMS 748) to a relative 1e-9"});
    }
    if (outcome.verified) {
      data.facts.push_back({"Check", std::to_string(outcome.verification.replications) +
                                         " simulations at the answer, their 95% intervals as bars"});
    }
  } else {
    reportFromReplications(options, outcome.runSeed, outcome.summary, data);
    // Set after reportFromReplications, so that the design question's title is the one that stays.
    data.title = "Sources " + sourcesText(options) + " · the program's model · the first grid rate for every " + targets;
    data.facts.insert(data.facts.begin(), {{"Question", "the first grid rate from which the upper 95% bound of every " +
                                                            targets},
                                           {"Answer", answerText(outcome) + " on the grid"}});
  }
  data.guides.push_back({ReportGuide::levelP, outcome.targets.P, "target P " + valueText(outcome.targets.P, false)});
  if (outcome.targets.hasM) {
    data.guides.push_back({ReportGuide::levelM, outcome.targets.M, "target M " + valueText(outcome.targets.M, false)});
  }
  // For a capacity question the line marks the rate that was given, so it is not labelled as the
  // answer. answerRate returns that same rate, which keeps the line and its label together.
  const std::string answerLabel = outcome.question == SolveQuestion::capacity
                                      ? "rate " + rateText(outcome.capacityRate)
                                      : "answer " + rateText(answerRate(outcome));
  data.guides.push_back({ReportGuide::rate, answerRate(outcome), answerLabel});
}
