// Running means and 95% t-intervals of replicated results.
#include "batch/mean_interval.h"

#include "sim/textbook_batch_means.h"

#include <cmath>

void addValue(double x, RunningMean& running) {
  ++running.count;
  const double delta = x - running.mean;
  running.mean += delta / running.count;
  running.sumSquares += delta * (x - running.mean);
}

double sampleDeviation(const RunningMean& running) {
  if (running.count < 2) return NAN;
  return std::sqrt(running.sumSquares / (running.count - 1));
}

double halfWidth95(const RunningMean& running) {
  if (running.count < 2) return NAN;
  return studentT95(running.count - 1) * sampleDeviation(running) / std::sqrt(static_cast<double>(running.count));
}

double studentT95(int degreesOfFreedom) {
  // Two-sided 95%: the upper 2.5% point, as the textbook engine's batch
  // means take it.
  return studentQuantile975(degreesOfFreedom);
}
