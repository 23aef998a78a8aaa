// Running means and 95% t-intervals of replicated results.
#include "stats/mean_interval.h"

#include <cmath>

#include "stats/student_t.h"

// Folds values one at a time into a count, mean and sum of squared deviations, from which the
// deviation and the half-width are computed on request, so no values are kept.
void addValue(double x, RunningMean& running) {
  ++running.count;
  const double delta = x - running.mean;
  running.mean += delta / running.count;
  // One factor takes the old mean, the other the new: after 2, adding 4 gives 2 × 1 = 2.
  running.sumSquares += delta * (x - running.mean);
}

double sampleDeviation(const RunningMean& running) {
  if (running.count < 2) return NAN;
  return std::sqrt(running.sumSquares / (running.count - 1));
}

double halfWidth95(const RunningMean& running) {
  if (running.count < 2) return NAN;
  return studentQuantile975(running.count - 1) * sampleDeviation(running) /
         std::sqrt(static_cast<double>(running.count));
}
