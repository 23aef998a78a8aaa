// The mean and 95% interval of replicated values: the interval of small
// samples worked out by hand, and a spread far from zero.
#include "stats/mean_interval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

RunningMean meanOf(std::initializer_list<double> values) {
  RunningMean running{};
  for (const double x : values) addValue(x, running);
  return running;
}

TEST(MeanIntervalTest, IntervalOfSmallSamplesByHand) {
  const double t1 = std::tan(0.475 * std::numbers::pi);
  const double t2 = std::sqrt(2 * 0.9025 / (1 - 0.9025));

  // {1, 3}: mean 2, s = sqrt(2), half-width t1 * sqrt(2) / sqrt(2) = t1.
  const RunningMean two = meanOf({1, 3});
  EXPECT_EQ(two.count, 2);
  EXPECT_DOUBLE_EQ(two.mean, 2);
  EXPECT_DOUBLE_EQ(sampleDeviation(two), std::sqrt(2.0));
  EXPECT_NEAR(halfWidth95(two), t1, 1e-12);

  // {0.1, 0.2, 0.4}: mean 7/30; squared deviations sum to 7/150, so
  // s^2 = 7/300 and the half-width is t2 * sqrt(7/300) / sqrt(3) = t2 sqrt(7) / 30.
  const RunningMean three = meanOf({0.1, 0.2, 0.4});
  EXPECT_NEAR(three.mean, 7.0 / 30, 1e-15);
  EXPECT_NEAR(halfWidth95(three), t2 * std::sqrt(7.0) / 30, 1e-14);

  // Equal values: no spread, a zero-width interval.
  EXPECT_EQ(halfWidth95(meanOf({0.25, 0.25, 0.25, 0.25})), 0);

  // One value has a mean and no interval; none has neither.
  const RunningMean one = meanOf({0.75});
  EXPECT_EQ(one.mean, 0.75);
  EXPECT_TRUE(std::isnan(sampleDeviation(one)));
  EXPECT_TRUE(std::isnan(halfWidth95(one)));
  EXPECT_TRUE(std::isnan(halfWidth95(RunningMean{})));
}

// Values far from zero with a small spread: a sum of squares minus the
// squared sum would lose the spread to cancellation.
TEST(MeanIntervalTest, SpreadSurvivesALargeOffset) {
  RunningMean running{};
  for (int i = 0; i < 1000; ++i) addValue(1e9 + (i % 2 == 0 ? -0.5 : 0.5), running);
  EXPECT_NEAR(running.mean, 1e9, 1e-6);
  // 1000 values of ±0.5 about the mean: s^2 = 1000 * 0.25 / 999.
  EXPECT_NEAR(sampleDeviation(running), std::sqrt(250.0 / 999), 1e-9);
}

}  // namespace
