// Axis ticks of the report charts: round, inside the axis range, within the
// count asked for, for every kind of range a sweep can give.
#include "batch/report/ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// The ends a and b of a range go to chooseTicks as they stand, in either order and possibly equal;
// what names the case in a failure.
struct RangeCase {
  const char* what;
  double a, b;
};

const RangeCase kRanges[] = {
    {"the default sweep", 20, 30},
    {"20 rates", 20, 39},
    {"descending", 30, 20},
    {"one rate", 25, 25},
    {"one rate at 0", 0, 0},
    {"probabilities", 0, 1},
    {"tiny", 1.2e-12, 3.7e-12},
    {"huge", 1e30, 5.5e30},
    {"narrow far from 0", 1000, 1000.004},
    {"about 1e-3", 0.00095, 0.00123},
    {"across 0", -3.5, 7.25},
    {"a fraction of a step", 20.05, 20.45},
    {"huge one rate", 3e37, 3e37},
};

TEST(ReportTicks, RoundInsideAndWithinTheCount) {
  for (const RangeCase& c : kRanges) {
    for (const int maxCount : {2, 3, 5, 8, 12}) {
      SCOPED_TRACE(std::string(c.what) + ", at most " + std::to_string(maxCount));
      AxisTicks t;
      chooseTicks(c.a, c.b, maxCount, t);
      // Holds for a single rate too: with a equal to b the axis must still be widened to a length
      // above zero.
      ASSERT_LT(t.lo, t.hi);
      EXPECT_LE(t.lo, std::min(c.a, c.b));
      EXPECT_GE(t.hi, std::max(c.a, c.b));
      EXPECT_TRUE(t.stepMantissa == 1 || t.stepMantissa == 2 || t.stepMantissa == 5);
      ASSERT_GE(t.values.size(), 2u);
      // A small maximum is a wish rather than a limit: for 2 or 3 the ticks may exceed it, up to
      // 6, while from 5 on it binds.
      if (maxCount >= 5) {
        EXPECT_LE(t.values.size(), static_cast<std::size_t>(maxCount));
      } else {
        EXPECT_LE(t.values.size(), 6u);
      }
      // The step is rebuilt from its parts: mantissa 2 and exponent -1 give 0.2.
      const double step = t.stepMantissa * std::pow(10.0, t.stepExponent);
      std::set<std::string> labels;
      for (std::size_t i = 0; i < t.values.size(); ++i) {
        const double v = t.values[i];
        EXPECT_GE(v, t.lo);
        EXPECT_LE(v, t.hi);
        if (i > 0) {
          EXPECT_GT(v, t.values[i - 1]);
        }
        const double multiple = v / step;
        EXPECT_NEAR(multiple, std::round(multiple), 1e-6) << v;
        const std::string label = tickLabel(t, v);
        labels.insert(label);
        // The label, read back as a number, must lie within a millionth of a step of its tick, so
        // ticks near 1000 that differ by thousandths need enough digits.
        EXPECT_NEAR(std::strtod(label.c_str(), nullptr), v, step * 1e-6) << label;
      }
      EXPECT_EQ(labels.size(), t.values.size()) << "two ticks with one label";
      // The finest round step: the next finer one would give too many ticks.
      if (t.values.size() <= static_cast<std::size_t>(maxCount)) {
        // Goes one place down the 1, 2, 5 series: 1 to 0.5, 2 to 1, 5 to 2. The next line counts
        // the multiples of that step in the axis range; from 0 to 1 with step 0.2, the finer 0.1
        // gives 10 - 0 + 1 = 11.
        const double finer = (t.stepMantissa == 1 ? 0.5 : t.stepMantissa == 2 ? 0.5 : 0.4) * step;
        EXPECT_GT(std::floor(t.hi / finer) - std::ceil(t.lo / finer) + 1, maxCount * 1.0 - 1e-9);
      }
    }
  }
}

TEST(ReportTicks, Labels) {
  struct LabelCase {
    double a, b;
    int maxCount;
    double value;
    const char* label;
  };
  // The form of a label depends on the axis as well as the value: 0.0006 is written out when the
  // range reaches 0.001, but as 6e-4 when it ends at 0.0008.
  const LabelCase cases[] = {
      {0, 1, 11, 0.3, "0.3"},           // 3 / 10, not 0.30000000000000004
      {0, 1, 11, 0, "0"},
      {20, 30, 6, 24, "24"},
      {0, 0.001, 6, 0.0006, "0.0006"},
      {0, 0.0008, 6, 0.0006, "6e-4"},   // below 1e-3: exponent form
      {1e30, 5.5e30, 10, 1.5e30, "1.5e30"},
      {1.2e-12, 3.7e-12, 6, 2e-12, "2.0e-12"},
      {-3.5, 7.25, 6, -2, "-2"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.label);
    AxisTicks t;
    chooseTicks(c.a, c.b, c.maxCount, t);
    bool found = false;
    // The tolerance is relative, so a tick sought at 0 must be exactly 0.
    for (const double v : t.values) found |= std::fabs(v - c.value) <= std::fabs(c.value) * 1e-12;
    ASSERT_TRUE(found) << "no tick at " << c.value;
    EXPECT_EQ(tickLabel(t, c.value), c.label);
  }
}

}  // namespace
