// The answer's rate and values, for every kind of answer.
#include "batch/solve/solve_outcome.h"

// The capacity question is tested first because its rate was given, however the answer was found.
// After that a simulated variant reads a vector from 0, and the program's summary a list from 1.
double answerRate(const SolveOutcome& outcome) {
  if (outcome.question == SolveQuestion::capacity) return outcome.capacityRate;
  if (!outcome.exact && outcome.variant) {
    return outcome.variantGrid.steps[static_cast<std::size_t>(outcome.gridStep - 1)].rate;
  }
  if (!outcome.exact) return outcome.summary.step[outcome.gridStep].rate.value();
  return outcome.rate.rate;
}

// The reference points into `outcome` and lives no longer than it.
const ExactSolution& answerSolution(const SolveOutcome& outcome) {
  return outcome.question == SolveQuestion::capacity ? outcome.capacity.solution : outcome.rate.solution;
}

int answerCapacity(const SolveOutcome& outcome) {
  if (!outcome.variant) return outcome.capacity.capacity;
  // Simulated tries start at capacity 0, so step 1 is capacity 0.
  return outcome.exact ? outcome.variantCapacity.capacity : outcome.gridStep - 1;
}

const VariantSolution& answerVariantSolution(const SolveOutcome& outcome) {
  return outcome.question == SolveQuestion::capacity ? outcome.variantCapacity.solution : outcome.variantSolution;
}
