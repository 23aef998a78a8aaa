// The plan and the check of a rate sweep: its realizations counted exactly
// by the same rate tests the sweep runs, and the message when the
// parameters cannot be swept.
#include "shell/sweep_check.h"

#include <string>

#include "platform/cp866.h"
#include "platform/number_text.h"
#include "results/results_messages.h"

// Repeats the loop of runRateSweep without running anything, so the order of the tests must stay
// the same in both. With rateFrom 1, rateStep 0.5 and rateTo 2 the rates are 1, 1.5 and 2; the
// next, 2.5, less 0.5 reaches 2, so the count is 3.
void planRateSweep(const ModelParams& params, SweepPlan& plan) {
  Real rate = params.rateFrom;
  bool last = false;
  int n = 0;
  for (;;) {
    ++n;
    if (rateReachesEnd(rate, params)) last = true;  // once set, it stays
    // Counting goes on past the arrays' 20 places, since the refusal message quotes the count.
    if (n <= maxSteps) {
      plan.rate[n] = rate;
      plan.last[n] = last;
    }
    // The sum is rounded when stored, so taking the step off again can land just below rateTo; one
    // more realization then follows the one first flagged last.
    rate = nextSweepRate(rate, params);
    // A step too small to change the stored rate never ends; the limit
    // stops the count there as well.
    if (sweepRanToEnd(rate, params) || n > kPlanCountLimit) break;
  }
  plan.realizations = n;
}

// Stops at the first problem found; realizations stays 0 when a rate is refused, because the plan
// is not made.
void checkRateSweep(const ModelParams& params, SweepCheck& check) {
  check = SweepCheck{SweepProblem::none, 0, 0};
  for (int k = 1; k <= 3; ++k) {
    // A negative rate is refused here too, not just 0.
    if (!(params.sourceRate[k] > 0)) {
      check.problem = SweepProblem::sourceRateZero;
      check.source = k;
      return;
    }
  }
  if (!(params.rateFrom > 0)) {
    check.problem = SweepProblem::rateFromZero;
    return;
  }
  SweepPlan plan;
  planRateSweep(params, plan);
  check.realizations = plan.realizations;
  // Tested before the count: a step of 0 below rateTo also runs to 1001 and would be reported as
  // too many. With rateFrom already at rateTo or above, one realization ends the sweep and a step
  // of 0 is accepted.
  if (plan.realizations > 1 && params.rateStep == 0) {
    check.problem = SweepProblem::rateStepZero;
  } else if (plan.realizations > maxSteps) {
    check.problem = SweepProblem::tooManySteps;
  }
}

void showSweepRefusal(const SweepCheck& check) {
  static const std::string kCannot = toCp866("Моделирование невозможно: ");
  static const std::string kSourceRate = toCp866("Лямбда ");
  static const std::string kMustBePositive = toCp866(" должна быть больше 0.");
  static const std::string kSourceDetail = toCp866("Источник с интенсивностью 0 не посылает заявок.");
  static const std::string kRateFrom = toCp866("Лямбда прибора1 должна быть больше 0.");
  static const std::string kRateFromDetail = toCp866("Прибор с интенсивностью 0 не обслуживает заявок.");
  static const std::string kRateStep = toCp866("Шаг Лямбды равен 0.");
  static const std::string kRateStepDetail =
      toCp866("Лямбда прибора2 не будет достигнута: шаг должен быть больше 0.");
  static const std::string kTooMany = toCp866("число реализаций ");
  static const std::string kAbove20 = toCp866(" больше 20.");
  static const std::string kAboveLimit = toCp866("больше ");
  static const std::string kTooManyDetail =
      toCp866("Допустимо не более 20 реализаций: увеличьте Шаг Лямбды или сузьте диапазон.");
  constexpr int kRed = 4;  // the colour of the sweep's other stop message

  std::string headline = kCannot;
  switch (check.problem) {
    case SweepProblem::none:
      return;
    case SweepProblem::sourceRateZero:
      headline += kSourceRate;
      headline += formatInteger(check.source).view();
      headline += kMustBePositive;
      showNotice(headline, kSourceDetail, kRed);
      return;
    case SweepProblem::rateFromZero:
      showNotice(headline + kRateFrom, kRateFromDetail, kRed);
      return;
    case SweepProblem::rateStepZero:
      showNotice(headline + kRateStep, kRateStepDetail, kRed);
      return;
    case SweepProblem::tooManySteps:
      headline += kTooMany;
      // A count of 1001 means the counting was cut off, so the text gives the limit, "больше
      // 1000."; a count of 25 is quoted as "25 больше 20."
      if (check.realizations > kPlanCountLimit) {
        headline += kAboveLimit;
        headline += formatInteger(kPlanCountLimit).view();
        headline += '.';
      } else {
        headline += formatInteger(check.realizations).view();
        headline += kAbove20;
      }
      showNotice(headline, kTooManyDetail, kRed);
      return;
  }
}
