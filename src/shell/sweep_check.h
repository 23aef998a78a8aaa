// The device rates of a sweep, found before it starts by the sweep's own
// two rate tests on the stored values, and the refusal of parameters a
// sweep cannot run: a rate of 0, or more realizations than the results
// table holds.
#pragma once

#include "params/model_params.h"
#include "platform/one_based.h"
#include "results/results_table.h"

// ---- The rate tests of the sweep ---------------------------------------
// The realization at `rate` is the last one: the rate has reached rateTo.
inline bool rateReachesEnd(Real rate, const ModelParams& params) { return rate >= params.rateTo; }
// The rate of the next realization, rounded as it is stored.
inline Real nextSweepRate(Real rate, const ModelParams& params) { return rate + params.rateStep; }
// The end test after a step: the rate before it, recomputed in extended
// precision from the stored values, has reached rateTo.
inline bool sweepRanToEnd(Real nextRate, const ModelParams& params) {
  return nextRate - params.rateStep >= params.rateTo;
}

// ---- The plan of a sweep -----------------------------------------------
constexpr int kPlanCountLimit = 1000;  // realizations counted; beyond, the count stops

struct SweepPlan {
  int realizations;               // 1..kPlanCountLimit, or kPlanCountLimit + 1 for more
  OneBased<Real, maxSteps> rate;  // device rates of the first 20 realizations
  OneBased<bool, maxSteps> last;  // whether each is flagged the last one
};

void planRateSweep(const ModelParams& params, SweepPlan& plan);

// ---- The check before the first realization ----------------------------
enum class SweepProblem {
  none,
  sourceRateZero,  // a source rate is not above 0
  rateFromZero,    // the first device rate is not above 0
  rateStepZero,    // a step of 0 never reaches rateTo
  tooManySteps,    // more realizations than the table's 20 steps
};

struct SweepCheck {
  SweepProblem problem;
  int source;        // the source of sourceRateZero, 1..3
  int realizations;  // the plan's count, for tooManySteps
};

void checkRateSweep(const ModelParams& params, SweepCheck& check);
// Says what is wrong and what the limit is; returns after one key code.
void showSweepRefusal(const SweepCheck& check);
