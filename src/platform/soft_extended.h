// Extended precision in software: the x87 80-bit real (a 64-bit mantissa
// with its leading bit explicit, a 15-bit exponent of bias 16383, a sign),
// for compilers whose long double is something else (WebAssembly's is the
// 128-bit IEEE format). Every operation the model uses gives the bits the
// x87 unit gives in its default mode (64-bit precision, to nearest, ties to
// even): + − × ÷ and the square root are correctly rounded, as the unit's
// are; the logarithm is that of the x87 library (see softLog).
//
// The value is laid out as the x87 unit stores it: the mantissa in the
// first eight bytes, sign and exponent in the next two, so code that reads
// those ten bytes of an extended value reads the same fields.
//
// Outside the model's range the type is simpler than the unit: results
// below the normal range (2^-16382) are flushed to zero, and NaN has one
// pattern. The model's values lie between 2^-128 and 2^127.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <limits>
#include <cstdint>
#include <type_traits>

namespace soft_extended_detail {

using U128 = unsigned __int128;

constexpr int kBias = 16383;              // exponent bias of the extended format
constexpr std::uint16_t kMaxBiased = 0x7fff;  // infinity and NaN
constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;

constexpr int leadingZeros128(U128 x) {
  const auto hi = static_cast<std::uint64_t>(x >> 64);
  if (hi != 0) return std::countl_zero(hi);
  return 64 + std::countl_zero(static_cast<std::uint64_t>(x));
}

}  // namespace soft_extended_detail

class SoftExtended {
 public:
  constexpr SoftExtended() = default;
  constexpr SoftExtended(double x);  // NOLINT: exact, as the unit loads a double
  template <std::integral T>
  constexpr SoftExtended(T x) {  // NOLINT: exact for every integer up to 64 bits
    if constexpr (std::is_signed_v<T>) {
      const bool negative = x < 0;
      const std::uint64_t magnitude =
          negative ? std::uint64_t{0} - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
      *this = fromUnsigned(magnitude, negative);
    } else {
      *this = fromUnsigned(static_cast<std::uint64_t>(x), false);
    }
  }
  // A long double of another format (a literal such as 1.7L), rounded to
  // 64 bits, to nearest, ties to even. A 128-bit literal is already rounded
  // to 113 bits; the second rounding could differ from a direct one only
  // where its bits 65..113 are exactly a half, which no decimal literal of
  // the program has.
  constexpr SoftExtended(long double x);  // NOLINT: as a literal reads

  // The fields, as the x87 unit stores them.
  static constexpr SoftExtended fromFields(bool negative, std::uint16_t biasedExponent, std::uint64_t mantissa) {
    SoftExtended r;
    r.mantissa_ = mantissa;
    r.signExponent_ = static_cast<std::uint16_t>(biasedExponent | (negative ? 0x8000 : 0));
    return r;
  }
  constexpr std::uint64_t mantissa() const { return mantissa_; }
  constexpr int biasedExponent() const { return signExponent_ & 0x7fff; }
  constexpr bool negative() const { return (signExponent_ & 0x8000) != 0; }
  constexpr bool isZero() const { return biasedExponent() == 0; }
  constexpr bool isNaN() const {
    return biasedExponent() == soft_extended_detail::kMaxBiased && mantissa_ != soft_extended_detail::kLeadingBit;
  }
  constexpr bool isInfinite() const {
    return biasedExponent() == soft_extended_detail::kMaxBiased && mantissa_ == soft_extended_detail::kLeadingBit;
  }

  // To the nearest double, ties to even (as the unit stores a double).
  constexpr explicit operator double() const;
  explicit operator float() const { return static_cast<float>(static_cast<double>(*this)); }
  // Toward zero, as a C++ conversion to an integer does.
  template <std::integral T>
  constexpr explicit operator T() const {
    const std::int64_t whole = truncated();
    return static_cast<T>(whole);
  }
  constexpr std::int64_t truncated() const;
  constexpr std::int64_t roundedToEven() const;  // llrint in the default mode

  constexpr SoftExtended operator-() const {
    SoftExtended r = *this;
    r.signExponent_ ^= 0x8000;
    return r;
  }
  constexpr SoftExtended operator+() const { return *this; }

  constexpr SoftExtended& operator+=(SoftExtended b);
  constexpr SoftExtended& operator-=(SoftExtended b);
  constexpr SoftExtended& operator*=(SoftExtended b);
  constexpr SoftExtended& operator/=(SoftExtended b);

  // The pieces of the operations.
  static constexpr SoftExtended fromUnsigned(std::uint64_t magnitude, bool negative);
  // Rounds `window` × 2^(exponent − 127) (bit 127 of window set; `sticky`
  // when nonzero bits lie below it) to 64 bits, to nearest, ties to even.
  static constexpr SoftExtended roundPack(bool negative, int exponent, soft_extended_detail::U128 window,
                                          bool sticky);
  static constexpr SoftExtended add(SoftExtended a, SoftExtended b, bool subtract);
  static constexpr SoftExtended nan() { return fromFields(false, soft_extended_detail::kMaxBiased, 0xC000000000000000u); }
  static constexpr SoftExtended infinity(bool negative) {
    return fromFields(negative, soft_extended_detail::kMaxBiased, soft_extended_detail::kLeadingBit);
  }
  // The exponent of the leading bit: the value is mantissa × 2^(exponent − 63).
  constexpr int exponent() const { return biasedExponent() - soft_extended_detail::kBias; }

 private:
  std::uint64_t mantissa_ = 0;
  std::uint16_t signExponent_ = 0;
};


// The operations, at namespace scope so that they apply to anything that
// converts to an extended value (a stored real of the model).
constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) { return SoftExtended::add(a, b, false); }
constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) { return SoftExtended::add(a, b, true); }
constexpr SoftExtended operator*(SoftExtended a, SoftExtended b);
constexpr SoftExtended operator/(SoftExtended a, SoftExtended b);
constexpr SoftExtended& SoftExtended::operator+=(SoftExtended b) { return *this = *this + b; }
constexpr SoftExtended& SoftExtended::operator-=(SoftExtended b) { return *this = *this - b; }
constexpr SoftExtended& SoftExtended::operator*=(SoftExtended b) { return *this = *this * b; }
constexpr SoftExtended& SoftExtended::operator/=(SoftExtended b) { return *this = *this / b; }

constexpr bool operator==(SoftExtended a, SoftExtended b) {
  if (a.isNaN() || b.isNaN()) return false;
  if (a.isZero() && b.isZero()) return true;
  return a.mantissa() == b.mantissa() && a.biasedExponent() == b.biasedExponent() && a.negative() == b.negative();
}
constexpr bool operator!=(SoftExtended a, SoftExtended b) { return !(a == b); }
constexpr bool operator<(SoftExtended a, SoftExtended b) {
  if (a.isNaN() || b.isNaN()) return false;
  if (a.isZero() && b.isZero()) return false;
  if (a.negative() != b.negative()) return a.negative();
  const bool magnitudeLess = a.biasedExponent() != b.biasedExponent() ? a.biasedExponent() < b.biasedExponent()
                                                                      : a.mantissa() < b.mantissa();
  const bool magnitudeEqual = a.biasedExponent() == b.biasedExponent() && a.mantissa() == b.mantissa();
  return a.negative() ? !magnitudeLess && !magnitudeEqual : magnitudeLess;
}
constexpr bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
constexpr bool operator<=(SoftExtended a, SoftExtended b) { return a < b || a == b; }
constexpr bool operator>=(SoftExtended a, SoftExtended b) { return b < a || a == b; }

constexpr SoftExtended SoftExtended::fromUnsigned(std::uint64_t magnitude, bool negative) {
  if (magnitude == 0) return fromFields(negative, 0, 0);
  const int shift = std::countl_zero(magnitude);
  return fromFields(negative, static_cast<std::uint16_t>(soft_extended_detail::kBias + 63 - shift),
                    magnitude << shift);
}

constexpr SoftExtended::SoftExtended(double x) {
  using namespace soft_extended_detail;
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7ff) {
    *this = fraction == 0 ? infinity(negative) : nan();
    return;
  }
  if (biased == 0) {  // zero or a subnormal double: fraction × 2^-1074
    *this = fromUnsigned(fraction, negative);
    if (fraction != 0) signExponent_ = static_cast<std::uint16_t>(signExponent_ - 1074);
    return;
  }
  // 1023 = exponent bias of the double format.
  *this = fromFields(negative, static_cast<std::uint16_t>(biased - 1023 + kBias), ((fraction | (std::uint64_t{1} << 52)) << 11));
}

constexpr SoftExtended::SoftExtended(long double x) {
  using namespace soft_extended_detail;
  if (x != x) {
    *this = nan();
    return;
  }
  const bool negative = x < 0;
  if (negative) x = -x;
  if (x == 0) {
    *this = fromFields(negative, 0, 0);
    return;
  }
  if (x > 1.0e4932L || x - x != 0) {
    *this = infinity(negative);
    return;
  }
  // Scaled into [2^63, 2^64) by powers of two, which is exact; then the
  // whole part is the mantissa and the rest decides the rounding. x is
  // that × 2^(exponent − 63), exponent being the leading bit's.
  int exponent = 63;
  if (!std::is_constant_evaluated()) {
    int e = 0;
    x = std::ldexp(std::frexp(x, &e), 64);  // [2^63, 2^64)
    exponent = e - 1;
  }
  while (x >= 0x1p64L) {
    x *= 0x1p-32L;
    exponent += 32;
  }
  while (x < 0x1p31L) {
    x *= 0x1p32L;
    exponent -= 32;
  }
  while (x >= 0x1p64L) {
    x *= 0.5L;
    ++exponent;
  }
  while (x < 0x1p63L) {
    x *= 2.0L;
    --exponent;
  }
  std::uint64_t mantissa = static_cast<std::uint64_t>(x);
  const long double rest = x - static_cast<long double>(mantissa);
  if (rest > 0.5L || (rest == 0.5L && (mantissa & 1) != 0)) {
    ++mantissa;
    if (mantissa == 0) {
      mantissa = kLeadingBit;
      ++exponent;
    }
  }
  *this = fromFields(negative, static_cast<std::uint16_t>(exponent + kBias), mantissa);
}

constexpr SoftExtended SoftExtended::roundPack(bool negative, int exponent, soft_extended_detail::U128 window,
                                               bool sticky) {
  using namespace soft_extended_detail;
  std::uint64_t mantissa = static_cast<std::uint64_t>(window >> 64);
  const std::uint64_t rest = static_cast<std::uint64_t>(window);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  if (rest > kHalf || (rest == kHalf && (sticky || (mantissa & 1) != 0))) {
    ++mantissa;
    if (mantissa == 0) {
      mantissa = kLeadingBit;
      ++exponent;
    }
  }
  const int biased = exponent + kBias;
  if (biased >= kMaxBiased) return infinity(negative);
  if (biased <= 0) return fromFields(negative, 0, 0);
  return fromFields(negative, static_cast<std::uint16_t>(biased), mantissa);
}

constexpr SoftExtended SoftExtended::add(SoftExtended a, SoftExtended b, bool subtract) {
  using namespace soft_extended_detail;
  if (subtract) b = -b;
  if (a.isNaN() || b.isNaN()) return nan();
  if (a.isInfinite() || b.isInfinite()) {
    if (a.isInfinite() && b.isInfinite() && a.negative() != b.negative()) return nan();
    return a.isInfinite() ? a : b;
  }
  if (b.isZero()) {
    if (a.isZero()) return fromFields(a.negative() && b.negative(), 0, 0);
    return a;
  }
  if (a.isZero()) return b;
  // |a| >= |b| from here.
  if (a.biasedExponent() < b.biasedExponent() ||
      (a.biasedExponent() == b.biasedExponent() && a.mantissa() < b.mantissa())) {
    const SoftExtended t = a;
    a = b;
    b = t;
  }
  const int distance = a.exponent() - b.exponent();
  // The two mantissas with their leading bits at bit 126, one bit of room
  // above for the carry of a sum.
  const U128 wa = static_cast<U128>(a.mantissa()) << 63;
  U128 wb = static_cast<U128>(b.mantissa()) << 63;
  bool sticky = false;
  if (distance >= 127) {
    wb = 0;
    sticky = true;
  } else if (distance > 0) {
    sticky = (wb & ((static_cast<U128>(1) << distance) - 1)) != 0;
    wb >>= distance;
  }
  U128 sum;
  if (a.negative() == b.negative()) {
    sum = wa + wb;  // the true sum lies in [sum, sum + 1) when sticky
  } else {
    if (wa == wb && !sticky) return fromFields(false, 0, 0);  // x − x is +0
    // The true difference lies in (sum, sum + 1) when sticky: the bits of b
    // shifted out were taken as a whole unit.
    sum = wa - wb - (sticky ? 1 : 0);
  }
  const int shift = leadingZeros128(sum);
  // Cancellation of many bits happens only when b was shifted by at most
  // one place, and then no bit was lost.
  sum <<= shift;
  return roundPack(a.negative(), a.exponent() + 1 - shift, sum, sticky);
}

constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
  using namespace soft_extended_detail;
  const bool negative = a.negative() != b.negative();
  if (a.isNaN() || b.isNaN()) return SoftExtended::nan();
  if (a.isInfinite() || b.isInfinite()) {
    if (a.isZero() || b.isZero()) return SoftExtended::nan();
    return SoftExtended::infinity(negative);
  }
  if (a.isZero() || b.isZero()) return SoftExtended::fromFields(negative, 0, 0);
  U128 product = static_cast<U128>(a.mantissa()) * b.mantissa();  // in [2^126, 2^128)
  int exponent = a.exponent() + b.exponent();
  if ((product >> 127) != 0) {
    ++exponent;
  } else {
    product <<= 1;
  }
  return SoftExtended::roundPack(negative, exponent, product, false);
}

constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) {
  using namespace soft_extended_detail;
  const bool negative = a.negative() != b.negative();
  if (a.isNaN() || b.isNaN()) return SoftExtended::nan();
  if (a.isInfinite()) return b.isInfinite() ? SoftExtended::nan() : SoftExtended::infinity(negative);
  if (b.isInfinite()) return SoftExtended::fromFields(negative, 0, 0);
  if (b.isZero()) return a.isZero() ? SoftExtended::nan() : SoftExtended::infinity(negative);
  if (a.isZero()) return SoftExtended::fromFields(negative, 0, 0);
  // ma × 2^64 / mb = q1 + r1 / mb with q1 in (2^63, 2^65); r1 × 2^64 / mb
  // gives the next 64 bits, and its remainder whether anything is left.
  const U128 numerator = static_cast<U128>(a.mantissa()) << 64;
  const U128 q1 = numerator / b.mantissa();
  const U128 r1 = numerator % b.mantissa();
  const U128 next = r1 << 64;
  const auto q2 = static_cast<std::uint64_t>(next / b.mantissa());
  const bool remainder = next % b.mantissa() != 0;
  const int exponent = a.exponent() - b.exponent();
  if ((q1 >> 64) != 0) {
    const U128 window = (q1 << 63) | (q2 >> 1);
    return SoftExtended::roundPack(negative, exponent, window, (q2 & 1) != 0 || remainder);
  }
  return SoftExtended::roundPack(negative, exponent - 1, (q1 << 64) | q2, remainder);
}

constexpr SoftExtended::operator double() const {
  if (isNaN()) return std::numeric_limits<double>::quiet_NaN();
  if (isInfinite()) return negative() ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (isZero()) return negative() ? -0.0 : 0.0;
  // 53 bits are kept (fewer below the normal range of doubles, 2^-1022).
  const int e = exponent();
  const std::uint64_t sign = negative() ? std::uint64_t{1} << 63 : 0;
  if (e >= -1022) {
    std::uint64_t kept = mantissa_ >> 11;
    const std::uint64_t rest = mantissa_ & 0x7ff;
    if (rest > 0x400 || (rest == 0x400 && (kept & 1) != 0)) ++kept;
    // 1023 = exponent bias of the double format; a carry out of the 53 bits
    // raises the exponent, as rounding up to a power of two must.
    if (e > 1023) return negative() ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    const std::uint64_t bits = (static_cast<std::uint64_t>(e + 1023) << 52) + (kept - (std::uint64_t{1} << 52));
    if (bits >= std::uint64_t{0x7ff} << 52) return negative() ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return std::bit_cast<double>(bits | sign);
  }
  // A subnormal double: kept × 2^-1074.
  const int drop = 11 + (-1022 - e);
  if (drop > 64) return negative() ? -0.0 : 0.0;
  std::uint64_t kept = drop == 64 ? 0 : mantissa_ >> drop;
  const std::uint64_t rest = drop == 64 ? mantissa_ : mantissa_ & ((std::uint64_t{1} << drop) - 1);
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return std::bit_cast<double>(kept | sign);  // a carry into bit 52 gives 2^-1022, as it must
}

constexpr std::int64_t SoftExtended::truncated() const {
  if (isZero() || isNaN() || exponent() < 0) return 0;
  if (exponent() >= 63) return negative() ? INT64_MIN : INT64_MAX;
  const auto magnitude = static_cast<std::int64_t>(mantissa_ >> (63 - exponent()));
  return negative() ? -magnitude : magnitude;
}

constexpr std::int64_t SoftExtended::roundedToEven() const {
  if (isZero() || isNaN()) return 0;
  const int e = exponent();
  if (e >= 63) return INT64_MIN;  // the unit's integer indefinite
  if (e < -1) return 0;
  // The whole part and the fraction in 64-bit fixed point.
  const int wholeBits = e + 1;  // 0 for values in [0.5, 1)
  const std::uint64_t whole = wholeBits == 0 ? 0 : mantissa_ >> (64 - wholeBits);
  const std::uint64_t fraction = wholeBits == 0 ? mantissa_ : mantissa_ << wholeBits;
  std::uint64_t rounded = whole;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  if (fraction > kHalf || (fraction == kHalf && (whole & 1) != 0)) ++rounded;
  return negative() ? -static_cast<std::int64_t>(rounded) : static_cast<std::int64_t>(rounded);
}

// The library functions of extended values that the program calls.
SoftExtended logl(SoftExtended x);  // the x87 library's logarithm, correctly rounded (see soft_extended.cpp)
SoftExtended loglByQuads(SoftExtended x);  // the same by its slower road alone, for the checks
SoftExtended powl(SoftExtended x, int n);
SoftExtended sqrtl(SoftExtended x);  // correctly rounded; NaN for a negative value  // x^n by repeated products; exact where x^n has 64 bits
inline SoftExtended fabsl(SoftExtended x) { return x.negative() ? -x : x; }

// The classification and scaling functions, for calls that name them as
// std:: with an extended argument.
namespace std {
inline bool isfinite(SoftExtended x) { return !x.isNaN() && !x.isInfinite(); }
inline bool isnan(SoftExtended x) { return x.isNaN(); }
inline bool isinf(SoftExtended x) { return x.isInfinite(); }
inline bool isnormal(SoftExtended x) { return isfinite(x) && !x.isZero(); }
inline bool signbit(SoftExtended x) { return x.negative(); }
inline SoftExtended fabs(SoftExtended x) { return fabsl(x); }
SoftExtended ldexp(SoftExtended x, int exponent);
}  // namespace std
