// Poisson weights of the uniformization, with a bounded right tail.
#include "theory/poisson_weights.h"

#include <cmath>

void computePoissonWeights(double total, double length, PoissonWeights& weights) {
  const double mean = total * length;
  std::vector<double>& point = weights.point;
  point.clear();
  // P(N = j) forward from exp(-mean); past the mode the terms fall off at
  // least geometrically with ratio mean / (j + 1), which bounds every tail
  // that is left out: the mass beyond `last`, its sum over the steps, and
  // its double sum, by point[last + 1] / (1 - ratio)^3.
  double w = std::exp(-mean);
  point.push_back(w);
  double bound = 1.0;
  for (int j = 0;; ++j) {
    const double nextW = w * mean / (j + 1);
    if (j + 1 > mean) {
      const double ratio = mean / (j + 2);
      const double q = 1.0 - ratio;
      bound = nextW / (q * q * q);
      if (bound < kPoissonTailBound) break;
    }
    point.push_back(nextW);
    w = nextW;
  }
  const int last = static_cast<int>(point.size()) - 1;
  weights.last = last;
  weights.truncation = bound;

  // tail[j] = P(N > j) as the sum of the kept terms above j, from the right;
  // the sums after each term likewise, each with the bound of what is cut.
  weights.time.assign(last + 1, 0.0);
  weights.remaining.assign(last + 1, 0.0);
  weights.pointAfter.assign(last + 1, 0.0);
  weights.timeAfter.assign(last + 1, 0.0);
  weights.remainingAfter.assign(last + 1, 0.0);
  double tail = 0.0;
  double tailSum = 0.0;  // sum of tail[i] for i > j
  double timeAfter = bound / total, remainingAfter = bound / (total * total);
  for (int j = last; j >= 0; --j) {
    weights.pointAfter[j] = tail + bound;
    weights.timeAfter[j] = timeAfter;
    weights.remainingAfter[j] = remainingAfter;
    weights.remaining[j] = tailSum / (total * total);
    weights.time[j] = tail / total;
    timeAfter += weights.time[j];
    remainingAfter += weights.remaining[j];
    tailSum += tail;
    tail += point[j];
  }
}
