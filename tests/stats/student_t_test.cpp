// Student's t quantile against its closed forms where they exist and
// against the tables elsewhere, for any count of degrees of freedom.
#include "stats/student_t.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The upper 2.5% point where the distribution function has a closed form:
//   1 degree:  F(t) = 1/2 + atan(t)/pi, so t = tan(0.475 pi);
//   2 degrees: F(t) = 1/2 + t / (2 sqrt(2 + t^2)), so t^2 = 2 * 0.95^2 / (1 - 0.95^2);
//   4 degrees: t = 2 sqrt(q - 1), q = cos(acos(sqrt(a)) / 3) / sqrt(a), a = 4p(1 - p), p = 0.975.
// Far out it tends to the normal distribution's 1.959963984540054.
TEST(StudentQuantileTest, MatchesItsClosedForms) {
  const double a = 4 * 0.975 * 0.025;
  const double q = std::cos(std::acos(std::sqrt(a)) / 3) / std::sqrt(a);
  const struct {
    int degrees;
    double t;
  } rows[] = {
      {1, std::tan(0.475 * std::numbers::pi)},
      {2, std::sqrt(2 * 0.9025 / (1 - 0.9025))},
      {4, 2 * std::sqrt(q - 1)},
  };
  for (const auto& row : rows) {
    EXPECT_NEAR(studentQuantile975(row.degrees), row.t, 1e-12 * row.t) << row.degrees << " degrees of freedom";
  }
  EXPECT_NEAR(studentQuantile975(1), 12.7062047361747, 1e-9);
  EXPECT_NEAR(studentQuantile975(1000000), 1.959963984540054, 1e-5);
  for (int df = 1; df < 40; ++df) EXPECT_GT(studentQuantile975(df), studentQuantile975(df + 1)) << df;
}

// The two-sided 95% points of Student's t as tables give them.
TEST(StudentQuantileTest, MatchesTheTabulatedValues) {
  const struct {
    int df;
    double t;
  } rows[] = {{1, 12.706}, {2, 4.303}, {3, 3.182}, {10, 2.228}, {19, 2.093},
              {20, 2.086}, {30, 2.042}, {39, 2.023}, {120, 1.980}};
  for (const auto& row : rows) EXPECT_NEAR(studentQuantile975(row.df), row.t, 0.0006) << "df " << row.df;
}

// The same points to eight digits, as the longer tables give them, on both
// sides of the counts worked out once, and far out where only the normal
// limit is left.
TEST(StudentQuantileTest, MatchesTheLongerTablesForAnyCount) {
  const struct {
    int df;
    double t;
  } rows[] = {{1, 12.7062047}, {10, 2.2281389}, {30, 2.0422725}, {60, 2.0002978},
              {120, 1.9799304}, {1000, 1.9623391}, {100000000, 1.9599640}};
  for (const auto& row : rows) EXPECT_NEAR(studentQuantile975(row.df), row.t, 1e-7) << "df " << row.df;
  // Below one degree of freedom the quantile of one.
  EXPECT_EQ(studentQuantile975(0), studentQuantile975(1));
}

}  // namespace
