// The answer's rate and values, for every kind of answer.
#include "batch/solve/solve_outcome.h"

double answerRate(const SolveOutcome& outcome) {
  if (outcome.question == SolveQuestion::capacity) return outcome.capacityRate;
  if (!outcome.exact) return outcome.summary.step[outcome.gridStep].rate.value();
  return outcome.rate.rate;
}

const ExactSolution& answerSolution(const SolveOutcome& outcome) {
  return outcome.question == SolveQuestion::capacity ? outcome.capacity.solution : outcome.rate.solution;
}
