// Stored reals: the rounding of every store to 40 bits, its zero and
// overflow thresholds, and the rounding of reals to integers.
#include "platform/stored_real.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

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

// The rounding as first written: straight on the ten bytes of the extended
// value, with no double in between. Kept as the reference the rounding
// through the nearest double must agree with bit for bit. Gives false where
// the store would end the program (205).
bool referenceRound(Extended x, Extended& stored) {
  struct Bits {
    std::uint64_t mantissa;  // explicit leading bit in bit 63
    std::uint16_t signExponent;
  } bits;
  std::memcpy(&bits, &x, 10);
  const int biased = bits.signExponent & 0x7fff;
  if (biased == 0x7fff) return false;
  const int exponent = biased - 16383;
  if (biased == 0 || exponent < -128) {
    stored = 0.0L;
    return true;
  }
  std::uint64_t mantissa = bits.mantissa;
  const std::uint64_t rounded = mantissa + (std::uint64_t{1} << 23);
  int newExponent = exponent;
  if (rounded < mantissa) {
    mantissa = std::uint64_t{1} << 63;
    ++newExponent;
  } else {
    mantissa = rounded & ~((std::uint64_t{1} << 24) - 1);
  }
  if (newExponent + 129 > 255) return false;
  bits.mantissa = mantissa;
  bits.signExponent = static_cast<std::uint16_t>((bits.signExponent & 0x8000) | (newExponent + 16383));
  std::memcpy(&stored, &bits, 10);
  return true;
}

// An extended value from its sign, unbiased exponent and 64-bit mantissa.
Extended extendedOf(bool negative, int exponent, std::uint64_t mantissa) {
  const Extended magnitude = ldexpl(static_cast<Extended>(mantissa), exponent - 63);
  return negative ? -magnitude : magnitude;
}

void expectSameAsReference(Extended x) {
  Extended expected;
  if (!referenceRound(x, expected)) return;  // overflow: the death test's part
  const double stored = roundToStoredDouble(x);
  ASSERT_EQ(std::bit_cast<std::uint64_t>(stored), std::bit_cast<std::uint64_t>(static_cast<double>(expected)))
      << std::hexfloat << static_cast<double>(x) << " (mantissa bits of x decide)";
}

// The double between x and its stored value settles every case except a
// double that lands exactly on a tie; these values aim at that case from
// both sides, at both ends of the range and over random mantissas.
TEST(RoundToStored, AgreesWithTheRoundingOnTheExtendedBits) {
  std::mt19937_64 random(40);
  const std::uint64_t kTieBits = std::uint64_t{1} << 23;  // the first dropped bit of the 64
  for (int i = 0; i < 2000000; ++i) {
    const bool negative = (random() & 1) != 0;
    const int exponent = static_cast<int>(random() % 264) - 134;  // beyond both ends
    const std::uint64_t high = (random() | (std::uint64_t{1} << 63)) & ~((std::uint64_t{1} << 24) - 1);
    std::uint64_t mantissa;
    switch (i % 6) {
      case 0: mantissa = random() | (std::uint64_t{1} << 63); break;          // anything
      case 1: mantissa = high | kTieBits; break;                              // an exact tie
      case 2: mantissa = high | kTieBits | (random() & 0x3ff); break;         // just above, below double precision
      case 3: mantissa = (high | kTieBits) - 1 - (random() & 0x3ff); break;  // just below, rounds to the tie as a double
      case 4: mantissa = high | (random() & ((std::uint64_t{1} << 11) - 1)); break;  // just above a stored value
      default: mantissa = ~std::uint64_t{0} - (random() & 0xfff); break;     // carries into the exponent
    }
    ASSERT_NO_FATAL_FAILURE(expectSameAsReference(extendedOf(negative, exponent, mantissa)));
  }
  // The 2^-128 threshold and the top of the range, bit by bit around them.
  for (int e : {-129, -128, 126}) {
    for (std::uint64_t low = 0; low < 4096; ++low) {
      for (bool negative : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(expectSameAsReference(extendedOf(negative, e, (std::uint64_t{1} << 63) | low)));
        ASSERT_NO_FATAL_FAILURE(expectSameAsReference(extendedOf(negative, e, ~std::uint64_t{0} - low)));
        ASSERT_NO_FATAL_FAILURE(
            expectSameAsReference(extendedOf(negative, e, ((std::uint64_t{1} << 63) | kTieBits) + low - 2048)));
      }
    }
  }
  // Extended values below the normal range of the extended format.
  ASSERT_NO_FATAL_FAILURE(expectSameAsReference(std::numeric_limits<Extended>::denorm_min()));
  ASSERT_NO_FATAL_FAILURE(expectSameAsReference(-std::numeric_limits<Extended>::min()));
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
