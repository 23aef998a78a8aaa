// solve.json, with nlohmann-json in the order a reader looks for things.
#include "batch/solve/solve_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "batch/export/json.h"
#include "batch/model.h"
#include "batch/solve/program_grid.h"
#include "platform/version.h"

namespace {

using Json = nlohmann::ordered_json;

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// "P", "M" (null where a value underflowed) and, when any did, "underflow".
Json exactValues(const ExactSolution& solution) {
  Json values;
  Json P = Json::array(), M = Json::array(), underflow = Json::array();
  for (int k = 1; k <= 3; ++k) {
    P.push_back(solution.underflowP[k] ? Json(nullptr) : Json(solution.P[k]));
    if (solution.underflowP[k]) underflow.push_back("P" + std::to_string(k));
  }
  for (int k = 1; k <= 3; ++k) {
    M.push_back(solution.underflowM[k] ? Json(nullptr) : Json(solution.M[k]));
    if (solution.underflowM[k]) underflow.push_back("M" + std::to_string(k));
  }
  values["P"] = P;
  values["M"] = M;
  if (!underflow.empty()) values["underflow"] = underflow;
  return values;
}

Json meanWithInterval(const RunningMean& mean) {
  return Json{{"mean", number(mean.mean)}, {"halfWidth", number(halfWidth95(mean))}};
}

}  // namespace

void formatSolveJson(const BatchOptions& options, const SolveOutcome& outcome, std::string& json) {
  Json record;
  record["program"] = "smo-batch";
  record["version"] = kSmoVersion;
  record["command"] = "solve";
  record["question"] = outcome.question == SolveQuestion::capacity ? "capacity" : "rate";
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
    iterations["lowestRate"] = r.lowest;
    iterations["doublings"] = r.doublings;
    iterations["gridPointsPerDoubling"] = kGridPerDoubling;
    iterations["gridPoints"] = r.grid.size();
    iterations["gridTop"] = r.grid.empty() ? Json(nullptr) : Json(r.grid.back().rate);
    iterations["bracket"] = {r.bracketLow, r.bracketHigh};
    iterations["metAtLowestRate"] = r.metAtLowest;
    iterations["rootFinder"] = "toms748";
    iterations["rootFinderEvaluations"] = r.rootIterations;
    iterations["relativeTolerance"] = kRateTolerance;
    iterations["solves"] = r.solves;
  } else {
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
