// The textbook engine's generator: its seeding, the range of its uniforms
// and the moments of its Erlang intervals.
#include "textbook/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// SplitMix64 from 0, the published first outputs of the seeding sequence.
TEST(TextbookRandomTest, SplitMixGivesItsPublishedSequence) {
  std::uint64_t x = 0;
  EXPECT_EQ(splitMix64(x), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(splitMix64(x), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(splitMix64(x), 0x06c45d188009454fULL);
}

TEST(TextbookRandomTest, ASeedGivesItsOwnRepeatableStream) {
  TextbookRandom a, b, c;
  seedTextbookRandom(7, a);
  seedTextbookRandom(7, b);
  seedTextbookRandom(8, c);
  int sameAsOther = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t x = nextRandomWord(a);
    EXPECT_EQ(x, nextRandomWord(b));
    if (x == nextRandomWord(c)) ++sameAsOther;
  }
  EXPECT_EQ(sameAsOther, 0);
}

// Uniforms in (0, 1], never 0, with the mean and variance of a uniform.
TEST(TextbookRandomTest, UniformsLieInTheHalfOpenUnitInterval) {
  TextbookRandom random;
  seedTextbookRandom(1, random);
  const int n = 1'000'000;
  double sum = 0, squares = 0, low = 1, high = 0;
  for (int i = 0; i < n; ++i) {
    const double u = nextUniform(random);
    sum += u;
    squares += u * u;
    low = std::fmin(low, u);
    high = std::fmax(high, u);
  }
  EXPECT_GT(low, 0.0);
  EXPECT_LE(high, 1.0);
  EXPECT_NEAR(sum / n, 0.5, 0.002);
  EXPECT_NEAR(squares / n - (sum / n) * (sum / n), 1.0 / 12, 0.001);
}

// Mean shape / rate and variance shape / rate^2, with shapes that take one
// group of uniforms, exactly one full group, and several groups.
TEST(TextbookRandomTest, ErlangIntervalsHaveTheirMeanAndVariance) {
  struct Row {
    int shape;
    double rate;
  };
  const Row rows[] = {{1, 2.0}, {3, 100.0}, {16, 5.0}, {40, 1.0}, {1000, 1000.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "shape " << row.shape << " rate " << row.rate);
    TextbookRandom random;
    seedTextbookRandom(42, random);
    const int n = 200'000;
    double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
      const double t = erlangInterval(row.shape, 1.0 / row.rate, random);
      ASSERT_GT(t, 0.0);
      sum += t;
      squares += t * t;
    }
    const double mean = row.shape / row.rate, variance = row.shape / (row.rate * row.rate);
    const double m = sum / n, v = squares / n - m * m;
    // About five standard errors of each.
    EXPECT_NEAR(m, mean, 5 * std::sqrt(variance / n));
    EXPECT_NEAR(v / variance, 1.0, 5 * std::sqrt((2.0 + 6.0 / row.shape) / n));
  }
}

}  // namespace
