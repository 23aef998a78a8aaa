// Chart scaling: the columns of the steps, the rows of the points, the two
// scales, and the ranges where a quotient cannot be formed or a result
// does not fit 16 bits.
#include "results/chart_scaling.h"

#include <gtest/gtest.h>

#include "results/results_file.h"

namespace {

ModelParams rangeOf(Extended from, Extended to, Extended step) {
  ModelParams params{};
  setModelParams(100, 101, 92, from, step, to, params);
  return params;
}

// A table as a sweep leaves it: cleared, then `count` steps filled.
ResultsTable sweptTable(int count, Extended m1 = 0.25L) {
  ResultsTable t{};
  clearResults(t);
  t.count = static_cast<std::int16_t>(count);
  for (int i = 1; i <= count; ++i) {
    for (int k = 1; k <= 3; ++k) {
      t.P[i][k] = 0.5L;
      t.M[i][k] = m1;
    }
  }
  return t;
}

TEST(ChartScalingTest, DefaultRangePutsElevenStepsFiftyColumnsApart) {
  ResultsTable t = sweptTable(11);
  t.M[20][1] = 1000;  // a leftover beyond count does not count for maxM
  computeChartScaling(rangeOf(20, 30, 1), t);
  EXPECT_EQ(t.stepWidth, 50);  // 505 / 10 × 1 = 50.5, tie to even
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(t.stepX[i], 55 + 50 * (i - 1)) << "step " << i;
  for (int i = 12; i <= 20; ++i) {
    EXPECT_EQ(t.stepX[i], 0) << "step " << i << " keeps what clearResults left";
    EXPECT_EQ(t.pY[i][1], 0);
    EXPECT_EQ(t.mY[i][3], 0);
  }
  EXPECT_EQ(t.maxM.value(), 0.25);
  EXPECT_EQ(t.pScale, 400);
}

TEST(ChartScalingTest, PRowsFromTheBaselineAtFourHundredPerUnit) {
  ResultsTable t = sweptTable(3);
  const Extended p[] = {1.0L, 0.5L, 0.0L};
  const int rows[] = {60, 260, 460};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) t.P[i][k] = p[i - 1];
  computeChartScaling(rangeOf(20, 22, 1), t);
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(t.pY[i][k], rows[i - 1]) << "P " << static_cast<double>(p[i - 1]);
}

TEST(ChartScalingTest, MScaleComesFromTheLargestMOfSourceOne) {
  const struct {
    Extended maxM;
    int mScale;
    int rowOfMaxM;
  } rows[] = {
      {0.5L, 620, 150},
      {124, 2, 212},   // 310 / 124 = 2.5, tie to even
      {100, 3, 160},
      {620, 0, 460},   // 0.5 rounds to 0: every M point on the baseline
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<double>(row.maxM));
    ResultsTable t = sweptTable(3, 0.0L);
    t.M[2][1] = row.maxM;
    t.M[3][1] = row.maxM / 2;
    t.M[1][2] = row.maxM * 4;  // sources 2 and 3 do not set the scale
    computeChartScaling(rangeOf(20, 22, 1), t);
    EXPECT_EQ(t.maxM.value(), static_cast<double>(row.maxM));
    EXPECT_EQ(t.mScale, row.mScale);
    EXPECT_EQ(t.mY[2][1], row.rowOfMaxM);
  }
}

TEST(ChartScalingTest, SingleStepLooksAtItsOwnMAndStandsOnColumn55) {
  ResultsTable t = sweptTable(1, 0.5L);
  t.M[2][1] = 7;  // left from an earlier sweep
  computeChartScaling(rangeOf(20, 30, 3), t);
  EXPECT_EQ(t.maxM.value(), 0.5);
  EXPECT_EQ(t.mScale, 620);
  EXPECT_EQ(t.stepX[1], 55);
  EXPECT_EQ(t.stepX[2], 0);
}

TEST(ChartScalingTest, FallingRangeGivesNegativeStepWidth) {
  ResultsTable t = sweptTable(2);
  computeChartScaling(rangeOf(30, 20, 1), t);
  EXPECT_EQ(t.stepWidth, -50);  // -50.5, tie to even
  EXPECT_EQ(t.stepX[1], 55);
  EXPECT_EQ(t.stepX[2], 5);
}

// rateTo equal to rateFrom: the steps run are spread over the 505 columns.
TEST(ChartScalingTest, EmptyRangeSpreadsTheStepsRunOverTheWidth) {
  ResultsTable one = sweptTable(1);
  computeChartScaling(rangeOf(25, 25, 1), one);
  EXPECT_EQ(one.stepWidth, 505);
  EXPECT_EQ(one.stepX[1], 55);

  // 0.7 to 0.7 in steps of 0.04 runs two realizations.
  ResultsTable two = sweptTable(2);
  computeChartScaling(rangeOf(0.7L, 0.7L, 0.04L), two);
  EXPECT_EQ(two.stepWidth, 505);
  EXPECT_EQ(two.stepX[2], 560);
}

// Every M of source 1 is 0: mScale 0, all M points on the baseline, also
// those of sources 2 and 3.
TEST(ChartScalingTest, ZeroMaxMPutsEveryMPointOnTheBaseline) {
  ResultsTable t = sweptTable(3, 0.0L);
  t.M[2][2] = 5;
  t.M[3][3] = 0.001L;
  computeChartScaling(rangeOf(20, 22, 1), t);
  EXPECT_EQ(t.maxM.value(), 0.0);
  EXPECT_EQ(t.mScale, 0);
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(t.mY[i][k], 460) << i << "," << k;
}

// Results beyond 16 bits are held at the nearest end of the range.
TEST(ChartScalingTest, ResultsBeyondSixteenBitsAreLimited) {
  {
    SCOPED_TRACE("maxM 0.001: 310000 pixels per unit");
    ResultsTable t = sweptTable(2, 0.001L);
    t.M[1][2] = 2;  // far above the screen
    computeChartScaling(rangeOf(20, 21, 1), t);
    EXPECT_EQ(t.mScale, 32767);
    EXPECT_EQ(t.mY[1][1], 460 - 33);  // 32767 × 0.001 = 32.767
    EXPECT_EQ(t.mY[1][2], -32768);    // 460 - 65534
  }
  {
    SCOPED_TRACE("a range of 0.0001: about 5 million columns per step");
    ResultsTable t = sweptTable(3);
    computeChartScaling(rangeOf(20, 20.0001L, 1), t);
    EXPECT_EQ(t.stepWidth, 32767);
    EXPECT_EQ(t.stepX[1], 55);
    EXPECT_EQ(t.stepX[2], 32767);  // 55 + 32767
    EXPECT_EQ(t.stepX[3], 32767);
  }
  {
    SCOPED_TRACE("a falling range of 0.0001");
    ResultsTable t = sweptTable(2);
    computeChartScaling(rangeOf(20.0001L, 20, 1), t);
    EXPECT_EQ(t.stepWidth, -32768);
    EXPECT_EQ(t.stepX[2], -32713);  // 55 - 32768
  }
}

}  // namespace
