// The weights that turn powers of the uniformized step matrix into one
// service of fixed length. With N(t) the number of steps of a Poisson
// process of rate `total` by time t, and `mean` = total * length:
//   point[j]     = P(N(length) = j)                        (the state at the end)
//   time[j]      = integral over the service of P(N(t) = j) dt
//                = P(N(length) > j) / total                (time spent)
//   remaining[j] = integral of (length - t) P(N(t) = j) dt
//                = sum over i > j of P(N(length) > i) / total^2
// for j = 0..last. Every weight is a sum of positive terms, so tiny ones
// keep their relative accuracy.
#pragma once

#include <vector>

struct PoissonWeights {
  std::vector<double> point;
  std::vector<double> time;
  std::vector<double> remaining;
  int last;           // the highest step count kept
  double truncation;  // bound of the Poisson mass left out, in every sum above
};

// The largest mean number of steps per service the weights are computed
// for: exp(-mean), the chance of no step at all, stays far inside the
// range of a double, and so do the small transition probabilities built
// from it.
inline constexpr double kMaxStepsPerService = 500.0;

// Weights for mean = total * length <= kMaxStepsPerService; the right tail
// is cut where its bound falls below 1e-17.
void computePoissonWeights(double total, double length, PoissonWeights& weights);
