// The lines of the answer.
#include "batch/solve/solve_text.h"

#include <cstdio>

#include "batch/export/real_text.h"

std::string rateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

std::string valueText(double value, bool underflow) {
  if (underflow) return "<1e-290";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string targetsText(const SolveTargets& targets) {
  std::string text = "P <= " + valueText(targets.P, false);
  if (targets.hasM) text += " and M <= " + valueText(targets.M, false);
  return text;
}

namespace {

// "P1 0.00972, P2 0.01, P3 0.00838; M1 0.00181, M2 0.00182, M3 0.00179"
std::string exactValuesText(const ExactSolution& solution) {
  std::string text;
  for (int k = 1; k <= 3; ++k) {
    text += (k == 1 ? "P" : ", P") + std::to_string(k) + " " + valueText(solution.P[k], solution.underflowP[k]);
  }
  for (int k = 1; k <= 3; ++k) {
    text += (k == 1 ? "; M" : ", M") + std::to_string(k) + " " + valueText(solution.M[k], solution.underflowM[k]);
  }
  return text;
}

std::string meanText(const RunningMean& mean) {
  return valueText(mean.mean, false) + " ± " + valueText(halfWidth95(mean), false);
}

// "textbook model, shape 3, 4 places, lifo"; the places left out where they are the answer.
std::string modelText(const BatchOptions& options, bool withPlaces) {
  const TextbookSettings& t = options.textbook;
  return std::string("textbook model, shape ") + std::to_string(t.shape) + ", " +
         (withPlaces ? std::to_string(t.capacity) + " places, " : std::string()) +
         (t.order == QueueOrder::fifo ? "fifo" : "lifo");
}

}  // namespace

void formatSolveText(const BatchOptions& options, const SolveOutcome& outcome, std::string& text) {
  const std::string targets = targetsText(outcome.targets);
  if (outcome.question == SolveQuestion::capacity) {
    const CapacitySearch& c = outcome.capacity;
    text = "smallest buffer with every " + targets + " at device rate " + rateText(outcome.capacityRate) + ": " +
           std::to_string(c.capacity) + (c.capacity == 1 ? " place" : " places") + " (exact, " +
           modelText(options, false) + "); there " + exactValuesText(c.solution);
    if (c.hasBelow) {
      text += "; at " + std::to_string(c.capacity - 1) + (c.capacity == 2 ? " place " : " places ") +
              exactValuesText(c.below);
    }
    text += "\n";
  } else if (outcome.exact) {
    const RateSearch& r = outcome.rate;
    text = "smallest device rate with every " + targets + ": " + rateText(r.rate) + " (exact, " +
           modelText(options, true) + (r.metAtLowest ? "; met already at the slowest device the solution takes" : "") +
           "); there " + exactValuesText(r.solution) + "\n";
  } else {
    const SummaryStep& s = outcome.summary.step[outcome.gridStep];
    text = "first grid rate from which every " + targets + " by its upper 95% bound: " +
           storedRealText(s.rate) + " (a simulation estimate on the grid " +
           storedRealText(options.params.rateFrom) + " to " + storedRealText(options.params.rateTo) + " step " +
           storedRealText(options.params.rateStep) + ", " + std::to_string(outcome.summary.replications) +
           " replications of the program's model" +
           (outcome.gridStep == 1 ? "; met already at --from, so the answer may lie below it" : "") + "); there";
    for (int k = 1; k <= 3; ++k) text += (k == 1 ? " P" : ", P") + std::to_string(k) + " " + meanText(s.P[k]);
    for (int k = 1; k <= 3; ++k) text += (k == 1 ? "; M" : ", M") + std::to_string(k) + " " + meanText(s.M[k]);
    text += "\n";
  }
  if (!outcome.verified) return;
  const Verification& v = outcome.verification;
  const ExactSolution& exact = answerSolution(outcome);
  text += "verified by " + std::to_string(v.replications) + " simulations of the textbook model at device rate " +
          rateText(answerRate(outcome)) + " (95% intervals" +
          (v.capped > 0 ? ", " + std::to_string(v.capped) + " ended at the event cap" : std::string()) + "):\n";
  for (int k = 1; k <= 3; ++k) {
    if (!(options.params.sourceRate[k].value() > 0)) continue;
    text += "  source " + std::to_string(k) + ": P " + meanText(v.P[k]) + " (exact " +
            valueText(exact.P[k], exact.underflowP[k]) + ", " + (insideInterval(v.P[k], exact.P[k]) ? "inside" : "OUTSIDE") +
            "); M " + meanText(v.M[k]) + " (exact " + valueText(exact.M[k], exact.underflowM[k]) + ", " +
            (insideInterval(v.M[k], exact.M[k]) ? "inside" : "OUTSIDE") + ")\n";
  }
}
