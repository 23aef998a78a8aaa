// The relative excess of a solution over its targets.
#include "batch/solve/targets.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Takes the targets from the settings and reduces a solution to its largest relative excess over
// them.
SolveTargets targetsOf(const SolveSettings& settings) {
  return SolveTargets{settings.targetP, settings.targetMGiven, settings.targetM};
}

double targetExcess(const ExactSolution& solution, const OneBased<double, 3>& sourceRate,
                    const SolveTargets& targets) {
  // With no source on, the result stays at minus infinity, which counts as met.
  double excess = -std::numeric_limits<double>::infinity();
  for (int k = 1; k <= 3; ++k) {
    if (!(sourceRate[k] > 0.0)) continue;
    // At a target of 0.01, a P of 0.012 gives 0.2 and a P of 0.008 gives -0.2.
    excess = std::max(excess, solution.P[k] / targets.P - 1.0);
    if (targets.hasM) excess = std::max(excess, solution.M[k] / targets.M - 1.0);
  }
  return excess;
}

double targetExcess(const VariantSolution& solution, const SolveTargets& targets) {
  double excess = -std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < solution.P.size(); ++k) {
    // std::max would silently drop a NaN given second, so it is caught first.
    if (!std::isfinite(solution.P[k]) || !std::isfinite(solution.M[k])) return NAN;
    excess = std::max(excess, solution.P[k] / targets.P - 1.0);
    if (targets.hasM) excess = std::max(excess, solution.M[k] / targets.M - 1.0);
  }
  return excess;
}
