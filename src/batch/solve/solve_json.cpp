// solve.json, with nlohmann-json in the order a reader looks for things.
#include "batch/solve/solve_json.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include "batch/export/json.h"
#include "batch/messages.h"
#include "batch/model.h"
#include "batch/solve/program_grid.h"
#include "platform/version.h"

namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity, so a mean, half-width or bound that is not finite is written as
// null and its key stays in place.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// "P", "M" (null where a value underflowed) and, when any did, "underflow".
Json exactValues(const ExactSolution& solution) {
  Json values;
  Json P = Json::array(), M = Json::array(), underflow = Json::array();
  for (int k = 1; k <= 3; ++k) {
    // A flagged source keeps its place as null, so index k - 1 is source k whatever underflowed:
    // with P2 flagged, "P" is [x, null, y] and "underflow" holds "P2".
    P.push_back(solution.underflowP[k] ? Json(nullptr) : Json(solution.P[k]));
    if (solution.underflowP[k]) underflow.push_back("P" + std::to_string(k));
  }
  // A loop of its own, so that the underflow list names the P values before the M values: P3 and
  // M1 flagged give ["P3", "M1"].
  for (int k = 1; k <= 3; ++k) {
    M.push_back(solution.underflowM[k] ? Json(nullptr) : Json(solution.M[k]));
    if (solution.underflowM[k]) underflow.push_back("M" + std::to_string(k));
  }
  values["P"] = P;
  values["M"] = M;
  if (!underflow.empty()) values["underflow"] = underflow;
  return values;
}

// The interval is mean ± halfWidth. Each of the two passes through number() on its own, so one can
// be null while the other is not.
Json meanWithInterval(const RunningMean& mean) {
  return Json{{"mean", number(mean.mean)}, {"halfWidth", number(halfWidth95(mean))}};
}

// The rate search: its walk, grid, bracket and root finder.
void addRateSearch(const RateSearch& r, Json& iterations) {
    iterations["lowestRate"] = r.lowest;
    iterations["doublings"] = r.doublings;
    iterations["gridPointsPerDoubling"] = kGridPerDoubling;
    iterations["gridPoints"] = r.grid.size();
    // back() on an empty vector is undefined, hence the test. The grid ascends, so its last point
    // is its top.
    iterations["gridTop"] = r.grid.empty() ? Json(nullptr) : Json(r.grid.back().rate);
    // Becomes a two-element array, low end first. Both ends are the answer itself when the targets
    // are already met at the lowest rate.
    iterations["bracket"] = {r.bracketLow, r.bracketHigh};
    iterations["metAtLowestRate"] = r.metAtLowest;
    iterations["rootFinder"] = "toms748";
    iterations["rootFinderEvaluations"] = r.rootIterations;
    iterations["relativeTolerance"] = kRateTolerance;
    iterations["solves"] = r.solves;
}

// A variant's exact "P", "M", "T" (per source) and "U".
Json variantValues(const VariantSolution& solution) {
  // Every inner list starts with a string, which makes nlohmann-json build an object and not an
  // array of arrays. The vectors count from 0, so source k is element k - 1.
  return Json{{"P", solution.P}, {"M", solution.M}, {"T", solution.T}, {"U", solution.U}};
}

// The same simulated: each a mean with its 95% half-width.
Json variantMeans(const VariantSummaryStep& step) {
  Json values;
  // The pairs hold pointers, so the lists of means are not copied, and the three share one type,
  // as an initializer list needs. Their order here is the order of the keys in the file.
  for (const auto& [name, means] : {std::pair{"P", &step.P}, std::pair{"M", &step.M}, std::pair{"T", &step.T}}) {
    Json list = Json::array();
    for (const RunningMean& mean : *means) list.push_back(meanWithInterval(mean));
    values[name] = list;
  }
  values["U"] = meanWithInterval(step.U);
  return values;
}

// These bounds are what the simulated answers are judged by, so listing them for each step lets a
// reader check why the answer is the step it is.
Json upperBounds(const std::vector<RunningMean>& means) {
  Json list = Json::array();
  for (const RunningMean& mean : means) list.push_back(number(upperBound95(mean)));
  return list;
}

// Writes a variant's part of the record, between the question and the start and end times that
// formatSolveJson adds. ordered_json keeps the order of insertion, so moving an assignment moves
// its key in the file. outcome.exact decides which fields are read: the searches' solutions when
// true, the steps of variantGrid when false.
void variantRecord(const BatchOptions& options, const SolveOutcome& outcome, Json& record) {
  record["modelFile"] = nameText(options.modelFile);
  // The model comes as JSON text. Parsing it nests it as an object; assigning the text itself
  // would write one long quoted string.
  record["variant"] = Json::parse(variantModelJson(options.variant));
  record["precision"] = options.textbook.precision;
  // Without a target for M the key is still written, as null, so "no target" can be told from a
  // target of 0.
  record["targets"] = {{"P", outcome.targets.P}, {"M", outcome.targets.hasM ? Json(outcome.targets.M) : Json(nullptr)}};
  const bool capacity = outcome.question == SolveQuestion::capacity;
  Json answer;
  if (capacity) {
    // For a capacity question the rate is an input, so it stands beside the answer and not inside
    // it.
    record["deviceRate"] = outcome.capacityRate;
    answer["capacity"] = answerCapacity(outcome);
  } else {
    answer["rate"] = answerRate(outcome);
  }
  // Filled along the way but attached only after "values" and "below", so that it follows them in
  // the file.
  Json iterations;
  if (outcome.exact) {
    answer["exact"] = true;
    record["answer"] = answer;
    if (capacity) {
      const VariantCapacitySearch& c = outcome.variantCapacity;
      record["values"] = variantValues(c.solution);
      if (c.hasBelow) {
        Json below = variantValues(c.below);
        below["capacity"] = c.capacity - 1;
        record["below"] = below;
      }
      // Counts both ends: if the first capacity were 2 and the answer 5, the tries would be 2, 3,
      // 4 and 5, which is 5 - 2 + 1 = 4.
      iterations["capacitiesTried"] = c.capacity - kVariantFirstCapacity + 1;
      iterations["solves"] = c.solves;
    } else {
      const RateSearch& r = outcome.rate;
      record["values"] = variantValues(outcome.variantSolution);
      addRateSearch(r, iterations);
    }
    iterations["method"] = answerVariantSolution(outcome).method;
  } else {
    answer["estimate"] = "simulation";
    answer["rule"] = capacity ? "the first capacity from 0 up at which the upper end of the 95% interval of every P "
                                "is at or below the target"
                              : "the first grid rate from which the upper end of the 95% interval of every P stays at "
                                "or below the target";
    record["answer"] = answer;
    const std::vector<VariantSummaryStep>& steps = outcome.variantGrid.steps;
    // gridStep counts from 1 and the vector from 0. A gridStep of 0, which means no answer, would
    // wrap to a huge index here; estimateVariant returns false in that case for a rate question.
    const std::size_t at = static_cast<std::size_t>(outcome.gridStep - 1);
    record["values"] = variantMeans(steps[at]);
    // For a capacity question the index is the capacity, as the tries start at 0. A gridStep of 4
    // gives at = 3, the answer of 3 places, and steps[2] holds the values for 2 places. An answer
    // of 0 has nothing below it.
    if (capacity && at > 0) {
      Json below = variantMeans(steps[at - 1]);
      below["capacity"] = static_cast<int>(at) - 1;
      record["below"] = below;
    }
    if (!capacity) {
      // The grid as it was asked for. What was found at each of its rates goes to "iterations",
      // under the same key.
      record["grid"] = {{"from", realNumber(options.params.rateFrom)},
                        {"to", realNumber(options.params.rateTo)},
                        {"step", realNumber(options.params.rateStep)}};
    }
    iterations["replications"] = outcome.variantGrid.replications;
    iterations["runSeed"] = outcome.runSeed;
    Json points = Json::array();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      Json point = capacity ? Json{{"capacity", i}} : Json{{"rate", steps[i].rate}};
      point["upperP"] = upperBounds(steps[i].P);
      if (outcome.targets.hasM) point["upperM"] = upperBounds(steps[i].M);
      point["capped"] = steps[i].capped;
      points.push_back(point);
    }
    iterations[capacity ? "capacities" : "grid"] = points;
  }
  record["iterations"] = iterations;
  if (outcome.verified) {
    const VariantSummaryStep& v = outcome.variantVerification;
    const VariantSolution& exact = answerVariantSolution(outcome);
    Json verify;
    // The count is taken from the first source's mean, so it is the number of runs that entered
    // the statistics, and 0 when there are no sources to read it from.
    verify["replications"] = v.P.empty() ? 0 : v.P[0].count;
    verify["runSeed"] = runSeedOf(options);
    verify["precision"] = options.textbook.precision;
    verify["capped"] = v.capped;
    // Pairs each list of simulated means with the exact values of the same name. The inner loop
    // runs over the means, so the exact list must be at least as long.
    for (const auto& [name, means, exactValues] :
         {std::tuple{"P", &v.P, &exact.P}, std::tuple{"M", &v.M, &exact.M}, std::tuple{"T", &v.T, &exact.T}}) {
      Json list = Json::array();
      for (std::size_t k = 0; k < means->size(); ++k) {
        Json one = meanWithInterval((*means)[k]);
        one["exact"] = (*exactValues)[k];
        // A 95% interval misses the true value about once in twenty times even when both sides are
        // right, so a single false here does not prove a disagreement.
        one["inside"] = insideInterval((*means)[k], (*exactValues)[k]);
        list.push_back(one);
      }
      verify[name] = list;
    }
    record["verify"] = verify;
  }
}

}  // namespace

// Writes the keys common to all answers, then splits: a variant is finished by variantRecord and
// returns early, while the textbook and the program's model, both with three sources, share the
// rest. The previous content of `json` is replaced.
void formatSolveJson(const BatchOptions& options, const SolveOutcome& outcome, std::string& json) {
  Json record;
  record["program"] = "smo-batch";
  record["version"] = kSmoVersion;
  record["command"] = "solve";
  record["question"] = outcome.question == SolveQuestion::capacity ? "capacity" : "rate";
  if (outcome.variant) {
    variantRecord(options, outcome, record);
    record["started"] = utcText(outcome.started);
    record["ended"] = utcText(outcome.ended);
    json = record.dump(2) + "\n";
    return;
  }
  record["sources"] = {realNumber(options.params.sourceRate[1]), realNumber(options.params.sourceRate[2]),
                       realNumber(options.params.sourceRate[3])};
  addModelParameters(options, record);
  record.erase("exact");  // the sweep's --exact; a textbook answer is exact by "answer"
  record["targets"] = {{"P", outcome.targets.P}, {"M", outcome.targets.hasM ? Json(outcome.targets.M) : Json(nullptr)}};
  Json answer;
  if (outcome.question == SolveQuestion::capacity) {
    record["deviceRate"] = outcome.capacityRate;
    answer["capacity"] = outcome.capacity.capacity;
  } else {
    answer["rate"] = answerRate(outcome);
  }
  if (outcome.exact) {
    answer["exact"] = true;
  } else {
    answer["estimate"] = "simulation";
    answer["rule"] = "the first grid rate from which the upper end of the 95% interval of every P stays at or below "
                     "the target";
  }
  record["answer"] = answer;

  Json iterations;
  // Reads outcome.capacity without looking at outcome.exact, so a capacity question must come here
  // from the textbook model only; solveOnGrid does not fill that field.
  if (outcome.question == SolveQuestion::capacity) {
    record["values"] = exactValues(outcome.capacity.solution);
    if (outcome.capacity.hasBelow) {
      Json below = exactValues(outcome.capacity.below);
      below["capacity"] = outcome.capacity.capacity - 1;
      record["below"] = below;
    }
    iterations["capacitiesTried"] = outcome.capacity.capacity;
    iterations["solves"] = outcome.capacity.solves;
  } else if (outcome.exact) {
    const RateSearch& r = outcome.rate;
    record["values"] = exactValues(r.solution);
    addRateSearch(r, iterations);
  } else {
    // This summary's steps are indexed from 1, so gridStep is used as it is, unlike the variant's
    // vector of steps.
    const SummaryStep& s = outcome.summary.step[outcome.gridStep];
    Json values, P = Json::array(), M = Json::array();
    for (int k = 1; k <= 3; ++k) P.push_back(meanWithInterval(s.P[k]));
    for (int k = 1; k <= 3; ++k) M.push_back(meanWithInterval(s.M[k]));
    values["P"] = P;
    values["M"] = M;
    record["values"] = values;
    record["grid"] = {{"from", realNumber(options.params.rateFrom)},
                      {"to", realNumber(options.params.rateTo)},
                      {"step", realNumber(options.params.rateStep)}};
    // Failed replications are counted apart, since the summary's number is of those that ended
    // well.
    iterations["replications"] = outcome.summary.replications;
    iterations["failed"] = outcome.failures;
    iterations["runSeed"] = outcome.runSeed;
    Json rates = Json::array();
    for (int i = 1; i <= outcome.summary.count; ++i) {
      Json upper = Json::array();
      for (int k = 1; k <= 3; ++k) upper.push_back(number(upperBound95(outcome.summary.step[i].P[k])));
      rates.push_back(Json{{"rate", realNumber(outcome.summary.step[i].rate)}, {"upperP", upper}});
    }
    iterations["grid"] = rates;
  }
  record["iterations"] = iterations;

  // runSolve sets `verified` only after an exact answer, so there are exact values to hold the
  // simulations against.
  if (outcome.verified) {
    const Verification& v = outcome.verification;
    const ExactSolution& exact = answerSolution(outcome);
    Json verify;
    verify["replications"] = v.replications;
    verify["runSeed"] = v.runSeed;
    verify["precision"] = options.textbook.precision;
    verify["capped"] = v.capped;
    for (const char* name : {"P", "M"}) {
      Json list = Json::array();
      for (int k = 1; k <= 3; ++k) {
        const bool isP = name[0] == 'P';
        const RunningMean& mean = isP ? v.P[k] : v.M[k];
        const double exactValue = isP ? exact.P[k] : exact.M[k];
        Json one = meanWithInterval(mean);
        one["exact"] = exactValue;
        one["inside"] = insideInterval(mean, exactValue);
        list.push_back(one);
      }
      verify[name] = list;
    }
    record["verify"] = verify;
  }
  record["started"] = utcText(outcome.started);
  record["ended"] = utcText(outcome.ended);
  json = record.dump(2) + "\n";
}
