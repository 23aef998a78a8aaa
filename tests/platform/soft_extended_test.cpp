// The software extended format against the x87 unit itself (this test runs
// on x86-64, where long double is the unit's format): every operation gives
// the unit's ten bytes, on tables of boundary cases and on random operands;
// the logarithm is within one unit in the last place of the unit's and
// equal to it on nearly every draw.
#include "platform/soft_extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

static_assert(LDBL_MANT_DIG == 64, "the test compares with the x87 unit's long double");

namespace {

struct Bits {
  std::uint64_t mantissa;
  std::uint16_t signExponent;
  bool operator==(const Bits&) const = default;
};

Bits bitsOf(long double x) {
  Bits b{};
  std::memcpy(&b.mantissa, &x, 8);
  std::memcpy(&b.signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return b;
}

Bits bitsOf(SoftExtended x) {
  return {x.mantissa(), static_cast<std::uint16_t>(x.biasedExponent() | (x.negative() ? 0x8000 : 0))};
}

long double unitOf(Bits b) {
  long double x = 0;
  std::memcpy(&x, &b.mantissa, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &b.signExponent, 2);
  return x;
}

std::string show(Bits b) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x %016llx", b.signExponent, static_cast<unsigned long long>(b.mantissa));
  return text;
}

// Both formats of one value.
struct Pair {
  long double unit;
  SoftExtended soft;
};
Pair pairOf(Bits b) { return {unitOf(b), SoftExtended::fromFields(b.signExponent >> 15, b.signExponent & 0x7fff, b.mantissa)}; }

void expectSameOperations(const Pair& a, const Pair& b) {
  const auto check = [&](const char* op, long double unit, SoftExtended soft) {
    // NaN has one pattern here and several on the unit; only its being NaN counts.
    if (std::isnan(unit)) {
      EXPECT_TRUE(soft.isNaN()) << op;
      return;
    }
    EXPECT_EQ(show(bitsOf(soft)), show(bitsOf(unit)))
        << show(bitsOf(a.unit)) << " " << op << " " << show(bitsOf(b.unit));
  };
  check("+", a.unit + b.unit, a.soft + b.soft);
  check("-", a.unit - b.unit, a.soft - b.soft);
  check("*", a.unit * b.unit, a.soft * b.soft);
  check("/", a.unit / b.unit, a.soft / b.soft);
  check("sqrt", sqrtl(fabsl(a.unit)), sqrtl(fabsl(a.soft)));
  EXPECT_EQ(a.unit < b.unit, a.soft < b.soft);
  EXPECT_EQ(a.unit == b.unit, a.soft == b.soft);
  const double unitDouble = static_cast<double>(a.unit);
  const double softDouble = static_cast<double>(a.soft);
  EXPECT_TRUE(std::memcmp(&unitDouble, &softDouble, 8) == 0 || (std::isnan(unitDouble) && std::isnan(softDouble)))
      << "to double: " << show(bitsOf(a.unit));
  if (std::fabs(a.unit) < 0x1p62L) {
    EXPECT_EQ(a.soft.roundedToEven(), __builtin_llrintl(a.unit)) << show(bitsOf(a.unit));
    EXPECT_EQ(a.soft.truncated(), static_cast<std::int64_t>(a.unit)) << show(bitsOf(a.unit));
  }
}

constexpr std::uint64_t kOne = std::uint64_t{1} << 63;
constexpr std::uint16_t kBias = 16383;

TEST(SoftExtended, BoundaryCasesGiveTheUnitsBits) {
  const Bits cases[] = {
      {0, 0},                          // +0
      {0, 0x8000},                     // −0
      {kOne, kBias},                   // 1
      {kOne | 1, kBias},               // 1 + 2^-63
      {~std::uint64_t{0}, kBias},      // 2 − 2^-63
      {kOne, kBias - 64},              // 2^-64: half a unit of 1, a tie
      {kOne | 1, kBias - 64},          // just above the tie
      {kOne, kBias - 65},              // a quarter unit
      {kOne | kOne >> 1, kBias + 1},  // 3
      {0xC000000000000000u, kBias - 1},  // 0.75
      {0x8000000000000800u, kBias + 40},  // a tie of the double rounding (bit 11 set)
      {0x8000000000000c00u, kBias + 40},  // above that tie
      {0x8000000000001800u, kBias + 40},  // a tie with an odd kept bit
      {kOne, kBias + 63},              // 2^63
      {0xCCCCCCCCCCCCCCCDu, kBias - 4},  // 0.1
      {kOne, 0x7fff},                  // infinity
      {kOne, 0x7fff | 0x8000},         // −infinity
      {0xB504F333F9DE6484u, kBias},    // √2 rounded
      {kOne, kBias - 1022},            // the smallest normal double
      {kOne, kBias - 1060},            // a subnormal double
      {kOne | 0x400, kBias + 1023},    // rounds to the largest double
      {~std::uint64_t{0}, kBias + 1023},  // rounds past it: infinity
      {kOne, kBias + 16000},           // far beyond the double range
      {kOne | 12345, 0x8000 | (kBias + 5)},  // negative
      {0xC000000000000000u, kBias - 2},  // 0.375: llrint of a fraction
      {kOne, kBias - 1},               // 0.5: a tie of llrint, to even 0
      {0xC000000000000000u, kBias + 2},  // 6
      {0xA000000000000000u, kBias + 1},  // 2.5: a tie of llrint, to even 2
  };
  for (const Bits& a : cases)
    for (const Bits& b : cases) expectSameOperations(pairOf(a), pairOf(b));
}

TEST(SoftExtended, RandomOperandsGiveTheUnitsBits) {
  std::mt19937_64 random(20261224);
  for (int i = 0; i < 200000; ++i) {
    // Exponents near each other (cancellation, carries), far apart (sticky
    // bits) and mantissas with long runs of ones or zeros (ties).
    const auto mantissa = [&]() {
      std::uint64_t m = random() | kOne;
      switch (random() % 4) {
        case 0: m |= (std::uint64_t{1} << (random() % 63)) - 1; break;
        case 1: m &= ~((std::uint64_t{1} << (random() % 63)) - 1); break;
        default: break;
      }
      return m;
    };
    const int spread = random() % 2 == 0 ? 3 : 140;
    const auto exponent = [&](int around) {
      return static_cast<std::uint16_t>(around + static_cast<int>(random() % (2 * spread + 1)) - spread);
    };
    const std::uint16_t signA = random() % 2 ? 0x8000 : 0, signB = random() % 2 ? 0x8000 : 0;
    const Bits a{mantissa(), static_cast<std::uint16_t>(exponent(kBias) | signA)};
    const Bits b{mantissa(), static_cast<std::uint16_t>(exponent(kBias) | signB)};
    expectSameOperations(pairOf(a), pairOf(b));
    if (HasFailure()) return;
  }
}

TEST(SoftExtended, ConversionsAreExactOrRoundedAsTheUnitDoes) {
  const long double literals[] = {0.1L, 1.7L, 1e-14L, 1099511627776.0L, 0x1p-39L, 32767.0L, -32768.0L, 10.0L};
  for (long double x : literals) EXPECT_EQ(show(bitsOf(SoftExtended(x))), show(bitsOf(x)));
  const std::int64_t integers[] = {0, 1, -1, 505, 310, INT64_MAX, INT64_MIN, 1234567890123456789};
  for (std::int64_t n : integers) EXPECT_EQ(show(bitsOf(SoftExtended(n))), show(bitsOf(static_cast<long double>(n))));
  EXPECT_EQ(show(bitsOf(SoftExtended(~std::uint64_t{0}))), show(bitsOf(static_cast<long double>(~std::uint64_t{0}))));
  const double doubles[] = {0.1, -2.5, 0x1p-1074, 0x1p-1030, 1e300, -0.0};
  for (double d : doubles) EXPECT_EQ(show(bitsOf(SoftExtended(d))), show(bitsOf(static_cast<long double>(d))));
  // Whole powers of ten for the reading of numbers: exact up to 10^27.
  for (int n = 0; n <= 27; ++n)
    EXPECT_EQ(show(bitsOf(powl(SoftExtended(10), n))), show(bitsOf(std::pow(10.0L, n)))) << "10^" << n;
  EXPECT_EQ(show(bitsOf(std::ldexp(SoftExtended(3), -130))), show(bitsOf(std::ldexp(3.0L, -130))));
}

// The unit's logarithm is not correctly rounded (it is the unit's ln 2
// times its own log2, good to about an eighth of a unit in the last
// place), so the software one, correctly rounded, can differ by one unit
// in the last place where the exact value lies near a half; on the draws
// of the generator that is about one in forty (tools/soft_log_check counts
// every draw).
TEST(SoftExtended, LogarithmIsWithinOneUnitOfTheUnitsAndMostlyEqual) {
  int equal = 0, total = 0;
  for (std::uint64_t n = 1; n < (std::uint64_t{1} << 32); n += 65521) {
    const long double x = static_cast<long double>(n) * 0x1p-32L;
    const long double unit = logl(x);
    const SoftExtended soft = logl(SoftExtended(x));
    ++total;
    const Bits u = bitsOf(unit), s = bitsOf(soft);
    if (u == s) {
      ++equal;
      continue;
    }
    ASSERT_EQ(u.signExponent, s.signExponent) << "n = " << n;
    const std::uint64_t apart = u.mantissa > s.mantissa ? u.mantissa - s.mantissa : s.mantissa - u.mantissa;
    ASSERT_EQ(apart, 1u) << "n = " << n << ": unit " << show(u) << ", software " << show(s);
  }
  EXPECT_GT(equal, total * 95 / 100) << equal << " of " << total << " equal";
  // Exact where the logarithm is: ln 1 = 0, ln 2^-32.
  EXPECT_TRUE(logl(SoftExtended(1)).isZero());
  EXPECT_EQ(show(bitsOf(logl(SoftExtended(0x1p-32)))), show(bitsOf(logl(0x1p-32L))));
}

}  // namespace
