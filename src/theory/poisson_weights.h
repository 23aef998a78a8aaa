// The weights that turn powers of the uniformized step matrix into one
// service of fixed length. With N(t) the number of steps of a Poisson
// process of rate `total` by time t, and `mean` = total * length:
//   point[j]     = P(N(length) = j)                        (the state at the end)
//   time[j]      = integral over the service of P(N(t) = j) dt
//                = P(N(length) > j) / total                (time spent)
//   remaining[j] = integral of (length - t) P(N(t) = j) dt
//                = sum over i > j of P(N(length) > i) / total^2
// for j = 0..last, and for each of them what the series still adds after
// term j (the sums over i > j), so that a sum over the steps can stop as
// soon as what is left is small against what it has gathered. Every weight
// is a sum of positive terms, so tiny ones keep their relative accuracy.
#pragma once

#include <vector>

struct PoissonWeights {
  std::vector<double> point;
  std::vector<double> time;
  std::vector<double> remaining;
  // pointAfter[j] = sum over i > j of point[i], the bound of the terms
  // beyond `last` included; timeAfter and remainingAfter likewise.
  std::vector<double> pointAfter;
  std::vector<double> timeAfter;
  std::vector<double> remainingAfter;
  int last;           // the highest step count kept
  double truncation;  // bound of the Poisson mass beyond `last`, in every sum above
};

// The largest mean number of steps per service the weights are computed
// for: exp(-mean), the chance of no step at all, stays far inside the
// range of a double, and so do the small transition probabilities built
// from it.
inline constexpr double kMaxStepsPerService = 500.0;

// What is left beyond `last` is below this: past it no term of a double
// sum can be told from 0.
inline constexpr double kPoissonTailBound = 1e-310;

// Weights for mean = total * length <= kMaxStepsPerService, kept until the
// tail beyond them falls below kPoissonTailBound (about 100 terms at mean
// 0.03, 400 at mean 30, 1550 at mean 500: the mean plus 47 times its square
// root); a sum over the steps decides itself where it may stop, mostly
// long before (service_transient.h).
void computePoissonWeights(double total, double length, PoissonWeights& weights);
