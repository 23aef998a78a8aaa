// Stored reals: the rounding of every store to 40 bits, its zero and
// overflow thresholds, and the rounding of reals to integers.
#include "platform/stored_real.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace {

Extended p2(int e) { return ldexpl(1.0L, e); }
const Extended kLargest = (2.0L - p2(-39)) * p2(126);

struct StoreCase {
  const char* what;
  Extended input;
  Extended stored;
};

TEST(RoundToStored, RoundsToFortyBitsTiesAwayFromZero) {
  const StoreCase cases[] = {
      {"40 bits are kept as they are", 1.0L + p2(-39), 1.0L + p2(-39)},
      {"an exact tie rounds away from zero", 1.0L + p2(-40), 1.0L + p2(-39)},
      {"a negative tie rounds away from zero", -(1.0L + p2(-40)), -(1.0L + p2(-39))},
      {"a tie above an odd last bit", 1.0L + 3 * p2(-40), 1.0L + p2(-38)},
      {"just below a tie rounds down", 1.0L + p2(-40) - p2(-63), 1.0L},
      // Through a double this would first become the tie 1 + 2^-40 and then
      // round up: the store must round once, from the extended value.
      {"no double rounding", 1.0L + p2(-40) - p2(-60), 1.0L},
      {"40 one-bits and a one-bit carry into the exponent", 2.0L - p2(-40), 2.0L},
      {"the smallest magnitude is kept", p2(-128), p2(-128)},
      {"below 2^-128 is 0", p2(-129), 0.0L},
      {"just below 2^-128 is 0, decided before rounding", (2.0L - p2(-63)) * p2(-129), 0.0L},
      {"the largest magnitude is kept", kLargest, kLargest},
      {"just below the top tie stays the largest", (2.0L - p2(-39) + p2(-40) - p2(-63)) * p2(126), kLargest},
      {"the most negative value is kept", -kLargest, -kLargest},
      {"0 stays 0", 0.0L, 0.0L},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(roundToStored(c.input), c.stored);
  }
}

TEST(RoundToStored, HasNoNegativeZero) {
  EXPECT_FALSE(std::signbit(roundToStored(-p2(-129))));
  EXPECT_FALSE(std::signbit(roundToStored(-0.0L)));
  const Real r = -p2(-200);
  EXPECT_FALSE(std::signbit(r.value()));
}

// The report goes to the console's standard output; the death test reads
// standard error, so the dying statement sends one to the other.
void storeWithReportOnStderr(Extended x) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  const Real r = x;
  (void)r;
}

TEST(RoundToStoredDeathTest, TooLargeEndsWithError205) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(storeWithReportOnStderr(p2(127)), testing::ExitedWithCode(205), "Runtime error 205 at");
  EXPECT_EXIT(storeWithReportOnStderr(-p2(127)), testing::ExitedWithCode(205), "Runtime error 205 at");
  // Rounds up past the largest value.
  EXPECT_EXIT(storeWithReportOnStderr((2.0L - p2(-40)) * p2(126)), testing::ExitedWithCode(205),
              "Runtime error 205 at");
  EXPECT_EXIT(storeWithReportOnStderr(std::numeric_limits<Extended>::infinity()), testing::ExitedWithCode(205),
              "Runtime error 205 at");
}

TEST(Real, EveryAssignmentRoundsAndReadingGivesExtended) {
  Real a = 1.0L;
  Real b = 3.0L;
  const Extended quotient = a / b;  // evaluated in extended precision
  EXPECT_NE(quotient, roundToStored(quotient));
  Real stored = quotient;
  EXPECT_EQ(stored, roundToStored(quotient));
  stored = 1.0L + p2(-40) - p2(-60);
  EXPECT_EQ(stored, 1.0L);
}

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  const struct {
    Extended x;
    std::int64_t expected;
  } cases[] = {
      {50.5L, 50}, {117.5L, 118}, {0.5L, 0},  {1.5L, 2},     {-2.5L, -2},     {-3.5L, -4},
      {2.49L, 2},  {2.51L, 3},    {-0.4L, 0}, {20.0L, 20},   {32767.5L, 32768}, {-32768.5L, -32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    EXPECT_EQ(roundHalfEven(c.x), c.expected);
  }
}

}  // namespace
