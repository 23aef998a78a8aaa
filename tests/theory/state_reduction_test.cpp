// State reduction on chains whose stationary vector is known in closed
// form: birth-death chains with probabilities 1e-60 apart, where every
// component must keep its relative accuracy, and chains it must refuse.
#include "theory/state_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A birth-death chain: up from i with `up[i]`, down with `down[i]`, the
// rest a self-loop. Its stationary vector has pi[i+1] / pi[i] = up[i] / down[i+1].
void birthDeath(const std::vector<double>& up, const std::vector<double>& down, std::vector<double>& matrix) {
  const int n = static_cast<int>(up.size());
  matrix.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    if (i + 1 < n) matrix[i * n + i + 1] = up[i];
    if (i > 0) matrix[i * n + i - 1] = down[i];
    matrix[i * n + i] = 1.0 - (i + 1 < n ? up[i] : 0.0) - (i > 0 ? down[i] : 0.0);
  }
}

TEST(StateReduction, KeepsTinyProbabilitiesAccurate) {
  const struct {
    const char* what;
    std::vector<double> up, down;
  } kCases[] = {
      {"falling by 1e-50 a step", {1e-50, 2e-50, 3e-50, 1e-50, 5e-51, 0}, {0, 0.5, 0.25, 0.7, 0.1, 0.9}},
      {"rising by 1e50 a step", {0.5, 0.4, 0.3, 0.2, 0.6, 0}, {0, 1e-50, 3e-50, 2e-50, 1e-50, 4e-50}},
      {"rising past the range of a double", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0}, {0, 1e-60, 1e-60, 1e-60, 1e-60, 1e-60, 1e-60}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.up.size());
    std::vector<double> matrix, pi;
    birthDeath(c.up, c.down, matrix);
    ASSERT_TRUE(reduceStates(matrix, n, pi));
    // The exact weights, in long double, whose range holds them all.
    std::vector<long double> weight(n, 1.0L);
    long double sum = 1.0L;
    for (int i = 1; i < n; ++i) {
      weight[i] = weight[i - 1] * c.up[i - 1] / c.down[i];
      sum += weight[i];
    }
    for (int i = 0; i < n; ++i) {
      const double expected = static_cast<double>(weight[i] / sum);
      if (expected < 1e-300) {
        EXPECT_LT(pi[i], 1e-290) << i;
      } else {
        EXPECT_NEAR(pi[i], expected, 1e-13 * expected) << i;
      }
    }
  }
}

TEST(StateReduction, RefusesAChainThatFallsApart) {
  std::vector<double> pi;
  std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_FALSE(reduceStates(identity, 3, pi));
  std::vector<double> absorbing = {0.5, 0.5, 0, 1};  // state 1 never leaves
  EXPECT_FALSE(reduceStates(absorbing, 2, pi));
}

}  // namespace
