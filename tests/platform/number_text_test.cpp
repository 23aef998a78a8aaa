// Number text: the exact 18 digits of a value, the fixed and exponential
// forms rounded on those digits, the field, and reading reals from text.
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "platform/decimal_digits.h"

// Counts every allocation of the test program, so a test can show that
// formatting allocates nothing.
namespace {
long gAllocations = 0;
}
void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

Extended p2(int e) { return ldexpl(1.0L, e); }
std::string text(const NumberText& t) { return std::string(t.view()); }

// ---- The 18 digits ----

struct DigitsCase {
  const char* what;
  Extended x;
  std::uint64_t n;
  int exponent;
};

// Every value here is a short binary fraction, so its decimal expansion is
// finite and known exactly.
TEST(DecimalDigits, AreThoseOfTheExactBinaryValue) {
  const DigitsCase cases[] = {
      {"2^-40 = 9.094947017729282379150390625e-13", p2(-40), 909494701772928238ULL, -13},
      {"the stored 0.1 = 0.1000000000000227373675...", Real(0.1L), 100000000000022737ULL, -1},
      {"2^-128 = 2.938735877055718769921...e-39", p2(-128), 293873587705571877ULL, -39},
      {"2^119 = 664613997892457936451903...", p2(119), 664613997892457936ULL, 35},
      {"0.125", 0.125L, 125000000000000000ULL, -1},
      {"1", 1.0L, 100000000000000000ULL, 0},
      {"-1 (the digits of the magnitude)", -1.0L, 100000000000000000ULL, 0},
      {"10^17 exactly", 1e17L, 100000000000000000ULL, 17},
      // 123456789.0009765625 has 19 digits ending in 5: an exact tie.
      {"a tie at the 18th digit rounds up", 123456789.0L + p2(-10), 123456789000976563ULL, 8},
      {"just below that tie", 123456789.0L + p2(-10) - p2(-36), 123456789000976562ULL, 8},
      {"a tie above 10^18 rounds up", 1e18L + 5, 100000000000000001ULL, 18},
      {"just below it", 1e18L + 4, 100000000000000000ULL, 18},
      // 10^18 − 1/4 rounds to 10^18: the digits carry into the exponent.
      {"999999999999999999.75 carries", 1e18L - 0.25L, 100000000000000000ULL, 18},
      {"999999999999999999.25", 1e18L - 0.75L, 999999999999999999ULL, 17},
      {"0 has no digits", 0.0L, 0, 0},
  };
  for (const DigitsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DecimalDigits fast = decimalDigits(c.x);
    const DecimalDigits exact = decimalDigitsExact(c.x);
    EXPECT_EQ(fast.n, c.n);
    EXPECT_EQ(fast.exponent, c.exponent);
    EXPECT_EQ(exact.n, c.n);
    EXPECT_EQ(exact.exponent, c.exponent);
  }
}

// The digits as the C library's exact conversion gives them with 61
// significant digits, rounded at the 18th with halves up. A value whose
// expansion has more than 61 digits could in principle sit on a 4999…9
// run and be misjudged here; random values do not.
DecimalDigits referenceDigits(Extended x) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.60Le", fabsl(x));
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  int exponent = std::atoi(p + 1);
  std::uint64_t n = std::stoull(digits.substr(0, 18));
  if (digits[18] >= '5') ++n;
  if (n == 1000000000000000000ULL) {
    n = 100000000000000000ULL;
    ++exponent;
  }
  return {n, exponent};
}

void expectDigitsAgree(Extended x) {
  const DecimalDigits fast = decimalDigits(x);
  const DecimalDigits exact = decimalDigitsExact(x);
  const DecimalDigits reference = referenceDigits(x);
  ASSERT_EQ(fast.n, exact.n) << static_cast<double>(x);
  ASSERT_EQ(fast.exponent, exact.exponent) << static_cast<double>(x);
  ASSERT_EQ(exact.n, reference.n) << static_cast<double>(x);
  ASSERT_EQ(exact.exponent, reference.exponent) << static_cast<double>(x);
  const double asDouble = static_cast<double>(x);
  if (static_cast<Extended>(asDouble) == x) {  // a double: its own entry gives the same
    const DecimalDigits ofDouble = decimalDigits(asDouble);
    ASSERT_EQ(ofDouble.n, exact.n) << asDouble;
    ASSERT_EQ(ofDouble.exponent, exact.exponent) << asDouble;
  }
}

TEST(DecimalDigits, FastAndExactPathsAgreeOnStoredReals) {
  std::mt19937_64 random(18);
  for (int i = 0; i < 200000; ++i) {
    // A stored real: 40 significant bits at any exponent of its range.
    const std::uint64_t significand = (random() >> 24) | (std::uint64_t{1} << 39);
    const int exponent = static_cast<int>(random() % 255) - 128 - 39;
    const Extended x = ldexpl(static_cast<Extended>(significand), exponent);
    ASSERT_NO_FATAL_FAILURE(expectDigitsAgree((random() & 1) ? -x : x));
  }
}

TEST(DecimalDigits, FastAndExactPathsAgreeOnExtendedValues) {
  std::mt19937_64 random(64);
  for (int i = 0; i < 100000; ++i) {
    // Full 64-bit mantissas across and beyond the range of the fast path.
    const std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);
    const int exponent = static_cast<int>(random() % 400) - 240;
    ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(ldexpl(static_cast<Extended>(mantissa), exponent)));
  }
  // Powers of ten and their neighbours, where the decimal exponent changes.
  for (int e = -40; e <= 40; ++e) {
    const Extended power = powl(10.0L, e);
    ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(power));
    ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(nextafterl(power, 0.0L)));
    ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(nextafterl(power, 1e300L)));
  }
  // Both ends of every binary exponent up to ±2700, where the first guess
  // of the decimal exponent changes, and the far ends of the range.
  for (int e = -2700; e <= 2700; ++e) {
    ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(ldexpl(1.0L, e)));
    ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(ldexpl(2.0L - ldexpl(1.0L, -63), e)));
  }
  for (int e = -16440; e <= 16380; e += 997) ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(ldexpl(1.0L, e)));
  // The ends of the extended range.
  ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(std::numeric_limits<Extended>::max()));
  ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(std::numeric_limits<Extended>::min()));
  ASSERT_NO_FATAL_FAILURE(expectDigitsAgree(std::numeric_limits<Extended>::denorm_min()));
}

// ---- Fixed form ----

struct FixedCase {
  const char* what;
  Extended x;
  int width;
  int decimals;
  int maxLength;
  const char* expected;
};

TEST(FormatFixed, RoundsOnTheDigitsAndFillsTheField) {
  const FixedCase cases[] = {
      {"a negative value that rounds to zero keeps its sign", -0.001L, 4, 2, 6, "-0.00"},
      {"the field editor's width", 1.5L, 8, 2, 9, "    1.50"},
      {"100 in the field editor", 100.0L, 8, 2, 9, "  100.00"},
      {"longer than the width, cut by the maximum length", 1234.5L, 6, 2, 6, "1234.5"},
      {"0.125 rounds up on its third digit", 0.125L, 0, 2, 96, "0.13"},
      {"0 with 3 decimals", 0.0L, 4, 3, 6, "0.000"},
      {"a dropped 5", 9.875L, 0, 2, 96, "9.88"},
      {"a dropped 5, negative", -9.875L, 0, 2, 96, "-9.88"},
      {"a carry adds an integer digit", 99.999L, 0, 2, 96, "100.00"},
      {"a carry, negative", -99.999L, 0, 2, 96, "-100.00"},
      {"no digit kept, the first one rounds up", 0.0625L, 0, 1, 96, "0.1"},
      {"no digit kept, the first one rounds down", 0.03125L, 0, 1, 96, "0.0"},
      {"fewer than no digits kept", 0.0078125L, 0, 1, 96, "0.0"},
      {"no decimals, no point", 2.5L, 0, 0, 96, "3"},
      {"no decimals, a half rounds up", 0.5L, 0, 0, 96, "1"},
      {"no decimals, below a half", 0.4375L, 0, 0, 96, "0"},
      {"leading zeros of the decimals", p2(-40), 0, 18, 96, "0.000000000000909495"},
      {"the stored 0.1, every digit", Real(0.1L), 0, 18, 96, "0.100000000000022737"},
      {"more than 18 decimals gives 18", Real(0.1L), 0, 25, 96, "0.100000000000022737"},
      {"digits past the 18th read as 0", 1e18L + 5, 0, 0, 96, "1000000000000000010"},
      {"E = 35 stays fixed", p2(119), 0, 2, 96, "664613997892457936000000000000000000.00"},
      {"E = 36 turns exponential with 18 digits", p2(120), 0, 2, 96, " 1.32922799578491587E+0036"},
      {"exponential and negative", -p2(120), 0, 2, 96, "-1.32922799578491587E+0036"},
      {"the fill comes before the cut", 1.5L, 8, 2, 6, "    1."},
      {"a wide field", 1.5L, 10, 2, 96, "      1.50"},
      {"the live plot's measure", 0.0123L, 4, 3, 6, "0.012"},
      {"the live plot's rate", 20.0L, 6, 2, 6, " 20.00"},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text(formatFixed(c.x, c.width, c.decimals, c.maxLength)), c.expected);
  }
}

// The fixed form as first written: the 18 digits as characters, rounded
// half up at the last decimal with the carry running left, then written
// out. The reference for the integer rounding that replaced it.
std::string referenceFixed(Extended x, int decimals) {
  const DecimalDigits dd = decimalDigits(x);
  char digit[18];
  std::uint64_t n = dd.n;
  for (int i = 17; i >= 0; --i, n /= 10) digit[i] = static_cast<char>('0' + n % 10);
  int exponent = dd.exponent;
  const int keep = exponent + 1 + decimals;
  if (keep < 0) {
    for (char& c : digit) c = '0';
  } else if (keep < 18) {
    const bool up = digit[keep] >= '5';
    for (int i = keep; i < 18; ++i) digit[i] = '0';
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digit[i] == '9') digit[i--] = '0';
      if (i >= 0) {
        ++digit[i];
      } else {
        digit[0] = '1';
        ++exponent;
      }
    }
  }
  const auto at = [&](int i) { return (i >= 0 && i < 18) ? digit[i] : '0'; };
  std::string result = x < 0 ? "-" : "";
  if (exponent < 0) {
    result += '0';
  } else {
    for (int i = 0; i <= exponent; ++i) result += at(i);
  }
  if (decimals > 0) result += '.';
  for (int j = 1; j <= decimals; ++j) result += at(exponent + j);
  return result;
}

TEST(FormatFixed, AgreesWithRoundingOnTheDigitCharacters) {
  std::mt19937_64 random(3);
  for (int i = 0; i < 300000; ++i) {
    // Values from 1e-24 to 1e21: some one extended step beside a decimal
    // tie, which the 18-digit rounding turns into the tie; some exact ties
    // (an odd multiple of 2^-j ends in a 5 at its j-th decimal); the rest
    // stored reals of any kind.
    const int decimals = static_cast<int>(random() % 19);
    Extended x;
    if (i % 3 == 0) {
      const int position = static_cast<int>(random() % 30) - 12;
      x = (static_cast<Extended>(random() % 100000) + 0.5L) * powl(10.0L, -position);
      x = nextafterl(x, (random() & 1) ? 0.0L : 1e300L);
    } else if (i % 3 == 1) {
      const int j = 1 + static_cast<int>(random() % 20);
      x = ldexpl(static_cast<Extended>(2 * (random() % 1000000) + 1), -j);
    } else {
      const std::uint64_t significand = (random() >> 24) | (std::uint64_t{1} << 39);
      x = ldexpl(static_cast<Extended>(significand), static_cast<int>(random() % 150) - 120);
    }
    const Real stored = (random() & 1) ? -x : x;
    ASSERT_EQ(text(formatFixed(stored, 0, decimals, 96)), referenceFixed(stored, decimals))
        << static_cast<double>(stored.value()) << " with " << decimals << " decimals";
    ASSERT_EQ(text(formatFixed(x, 0, decimals, 96)), referenceFixed(x, decimals))  // an extended value
        << static_cast<double>(x) << " with " << decimals << " decimals";
  }
}

TEST(FormatFixed, AllocatesNothing) {
  const long before = gAllocations;
  int total = 0;
  for (int i = 0; i < 1000; ++i) {
    total += formatFixed(i * 0.00137L, 4, 3, 6).length;       // the fast path
    total += formatFixed(i * 1e-12L + 1e-30L, 4, 3, 6).length;  // the exact path
  }
  EXPECT_EQ(gAllocations, before);
  EXPECT_GT(total, 0);
}

// The range of a fixed text: every double from low to high gives the text
// of x, for values on both sides of the decimal half-points (where one step
// decides between two texts), labels of the live plot (4, 3, 6) among them.
TEST(FormatFixed, RangeHoldsOnlyValuesWithTheSameText) {
  std::mt19937_64 random(7);
  const auto same = [](double y, const FixedText& f, int width, int decimals, int maxLength) {
    return text(formatFixed(y, width, decimals, maxLength)) == text(f.text);
  };
  for (int i = 0; i < 200000; ++i) {
    const int decimals = static_cast<int>(random() % 6);
    double x;
    if (i % 2 == 0) {
      // Beside a half-point (q + 1/2) × 10^-decimals, a few steps either way.
      const double half = (static_cast<double>(random() % 200000) + 0.5) / std::pow(10.0, decimals);
      x = half;
      for (int steps = static_cast<int>(random() % 5); steps > 0; --steps) {
        x = std::nextafter(x, (random() & 1) ? 0.0 : 1e300);
      }
    } else {
      x = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80));
    }
    const FixedText f = formatFixedWithRange(x, 4, decimals, 6);
    SCOPED_TRACE(::testing::Message() << x << " with " << decimals << " decimals");
    ASSERT_EQ(text(f.text), text(formatFixed(x, 4, decimals, 6)));
    if (f.low > f.high) continue;  // no range worked out
    ASSERT_TRUE((f.low <= x && x <= f.high) || std::fabs(x - f.low) < 1e-13 * f.high ||
                std::fabs(x - f.high) < 1e-13 * f.high);
    for (double y : {f.low, f.high, std::nextafter(f.low, 1e300), std::nextafter(f.high, 0.0), (f.low + f.high) / 2}) {
      ASSERT_TRUE(same(y, f, 4, decimals, 6)) << "inside at " << y;
    }
    // The range reaches to within 10^-13 of the half-points, so it is of use.
    const double unit = std::pow(10.0, -decimals);
    ASSERT_LT(unit - (f.high - f.low), f.low == 0 ? unit / 2 + 1e-13 * unit : 1e-13 * f.high + 1e-300);
  }
}

TEST(FormatFixed, RangeIsEmptyWhereNoneIsWorkedOut) {
  struct Row {
    double x;
    int decimals;
  };
  for (const Row row : {Row{-0.5, 3}, Row{1e15, 3}, Row{1e40, 2}, Row{1.0, 18}, Row{NAN, 3}, Row{INFINITY, 3}}) {
    SCOPED_TRACE(row.x);
    const FixedText f = formatFixedWithRange(row.x, 4, row.decimals, 96);
    EXPECT_GT(f.low, f.high);
    EXPECT_EQ(text(f.text), text(formatFixed(row.x, 4, row.decimals, 96)));
  }
  // 0 and the values just above it share the text of 0.
  const FixedText zero = formatFixedWithRange(0.0, 4, 3, 6);
  EXPECT_EQ(text(zero.text), "0.000");
  EXPECT_EQ(zero.low, 0.0);
  EXPECT_NEAR(zero.high, 0.0005, 1e-15);
}

// ---- Exponential form ----

struct ExponentialCase {
  const char* what;
  Extended x;
  int width;
  const char* expected;
};

TEST(FormatExponential, RoundsAtWidthLessEightDigits) {
  const ExponentialCase cases[] = {
      {"1", 1.0L, 23, " 1.00000000000000E+0000"},
      {"the stored 0.1", Real(0.1L), 23, " 1.00000000000023E-0001"},
      {"0", 0.0L, 23, " 0.00000000000000E+0000"},
      {"0.25", 0.25L, 23, " 2.50000000000000E-0001"},
      {"-0.125", -0.125L, 23, "-1.25000000000000E-0001"},
      {"the carry raises the exponent", 9.99999999999999999L, 23, " 1.00000000000000E+0001"},
      {"the smallest stored real", p2(-128), 23, " 2.93873587705572E-0039"},
      {"four exponent digits", 1e4000L, 23, " 1.00000000000000E+4000"},
      {"width 12 gives 4 digits", -p2(-40), 12, "-9.095E-0013"},
      {"width 10 gives 2 digits", 1.0L / 3, 10, " 3.3E-0001"},
      {"at least 2 digits, not cut to the width", 1.0L / 3, 5, " 3.3E-0001"},
      {"at most 18 digits, filled to the width", 1.0L / 3, 30, "     3.33333333333333333E-0001"},
      {"the exact tie at the 18th digit", 123456789.0L + p2(-10), 26, " 1.23456789000976563E+0008"},
  };
  for (const ExponentialCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text(formatExponential(c.x, c.width)), c.expected);
  }
}

TEST(FormatInteger, IsPlainDecimal) {
  EXPECT_EQ(text(formatInteger(0)), "0");
  EXPECT_EQ(text(formatInteger(3)), "3");
  EXPECT_EQ(text(formatInteger(-25)), "-25");
  EXPECT_EQ(text(formatInteger(32767)), "32767");
  EXPECT_EQ(text(formatInteger(INT64_MIN)), "-9223372036854775808");
}

// ---- Reading reals ----

struct ParseCase {
  const char* text;
  Extended value;
  int errorPosition;
};

TEST(ParseReal, ReadsNumbersAndNamesTheFirstCharacterNotTaken) {
  const ParseCase cases[] = {
      {"12a", 0, 3},
      {"1e", 0, 3},
      {"", 0, 1},
      {"12 ", 0, 3},
      {".", 0, 0},
      {"5.", 5, 0},
      {".5", 0.5L, 0},
      {"1.2.3", 0, 4},
      {"   100", 100, 0},
      {"  -2.5e+2", -250, 0},
      {"+1.5E1", 15, 0},
      {"1e-3", 1.0L / 1000, 0},
      {".e2", 0, 0},
      {"   ", 0, 4},
      {"-", 0, 2},
      {"e5", 0, 1},
      {"1e+", 0, 4},
      {"1ex", 0, 3},
      {"\t1", 0, 1},  // only code 32 is skipped
      {"1e4998x", 0, 7},
      {"1e4999", 0, 6},           // the exponent digit that passes 4998 is not taken
      {"1e4998", 0, 7},           // overflow: every character taken
      {"1e-4998", 0, 0},          // too small is 0, not an error
      {"0e4998", 0, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    int position = -1;
    const Extended value = parseReal(c.text, position);
    EXPECT_EQ(position, c.errorPosition);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ParseReal, ScalesInStepsSoOnlyTheValueCanOverflow) {
  int position = -1;
  const Extended value = parseReal("0.001e4934", position);  // 10^4934 itself is beyond the range
  EXPECT_EQ(position, 0);
  EXPECT_NEAR(static_cast<double>(value / 1e4931L), 1.0, 1e-15);
}

TEST(ParseReal, StoresWhatWasTyped) {
  // Typed decimals store as the nearest stored real, as a literal would.
  const struct {
    const char* text;
    Extended literal;
  } cases[] = {{"12.35", 12.35L}, {"0.1", 0.1L}, {"99999999", 99999999.0L}, {"0.00001", 0.00001L}, {"5.5", 5.5L}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int position = -1;
    const Real stored = parseReal(c.text, position);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(stored, Real(c.literal));
  }
}

TEST(ParseReal, ReadsBackWhatTheFieldEditorShows) {
  std::mt19937_64 random(9);
  for (int i = 0; i < 10000; ++i) {
    const Real value = ldexpl(static_cast<Extended>(random() >> 40), -8);  // 0 .. 65536, 8 fraction bits
    const NumberText shown = formatFixed(value, 0, 18, 96);
    int position = -1;
    const Real back = parseReal(shown.view(), position);
    ASSERT_EQ(position, 0) << text(shown);
    ASSERT_EQ(back, value) << text(shown);
  }
}

}  // namespace
