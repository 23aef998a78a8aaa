// Stored reals: every real of the model (parameters, simulator state,
// results) holds a value that the six-byte real format can represent.
// Arithmetic is done in x87 extended precision (64-bit mantissa) from the
// stored values; storing a result rounds it to 40 significant bits.
#pragma once

#include <bit>
#include <cfloat>
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "platform/fatal_error.h"

// Extended is the x87 format: long double where the compiler's long double
// is that format, and the same format in software elsewhere (WebAssembly),
// or where SMO_SOFT_EXTENDED asks for it (to test the software one against
// the unit).
#if LDBL_MANT_DIG == 64 && !defined(SMO_SOFT_EXTENDED)
using Extended = long double;
static_assert(sizeof(long double) >= 10, "extended precision long double required");
#else
#include "platform/soft_extended.h"
using Extended = SoftExtended;
#define SMO_EXTENDED_IN_SOFTWARE 1
#endif

// The stored reals as doubles: a double holds every six-byte real exactly,
// with the 40 significant bits in its sign, exponent and the top 39 of its
// 52 fraction bits; the low 13 fraction bits are the ones a store drops.
namespace stored_real_detail {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr int kDroppedBits = 13;                                         // 52 − 39
constexpr std::uint64_t kDroppedMask = (std::uint64_t{1} << kDroppedBits) - 1;
constexpr std::uint64_t kHalfLastBit = std::uint64_t{1} << (kDroppedBits - 1);  // the tie
constexpr std::uint64_t kSmallestBits = std::uint64_t{1023 - 128} << 52;        // 2^-128
constexpr std::uint64_t kTooLargeBits = std::uint64_t{1023 + 127} << 52;        // 2^127

}  // namespace stored_real_detail

// (2 − 2^-39) × 2^126, the largest stored real.
constexpr Extended kLargestStored = 0x1p127L - 0x1p87L;
// 2^127 − 2^86: from this magnitude on, storing rounds beyond the largest
// stored real and would end the program with the overflow report.
constexpr Extended kStoredLimit = 0x1p127L - 0x1p86L;

// Rounds x to 40 significant bits, to nearest, ties away from zero, straight
// from its extended value, and gives the result as a double (which holds it
// exactly). Magnitudes below 2^-128 give 0 (the sign is lost); a result of
// 2^127 or more, infinity or NaN ends the program with code 205 (overflow).
//
// x goes to the nearest double first (to nearest, ties to even: the x87
// default). That cannot move it across a 40-bit rounding boundary, since
// every boundary is itself a double, so the double already decides the
// rounding, except when it lands exactly on a boundary: then x was on it, or
// within half a double step of it, and the sign of the exact remainder
// x − d tells which. The same holds for the 2^-128 threshold. The rounding
// itself is done on the double's bits.
inline double roundToStoredDouble(Extended x) {
  using namespace stored_real_detail;
  const double d = static_cast<double>(x);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
  const std::uint64_t sign = bits & kSignBit;
  std::uint64_t magnitude = bits ^ sign;
  // Adding the tie to the dropped bits rounds to nearest, ties away from
  // zero; adding one less rounds an exact tie toward zero.
  std::uint64_t half = kHalfLastBit;
  if ((magnitude & kDroppedMask) == kHalfLastBit || magnitude <= kSmallestBits) [[unlikely]] {
    if (magnitude < kSmallestBits) return 0.0;
    const Extended remainder = x - static_cast<Extended>(d);  // exact: x and d are that close
    const bool xNearerZero = sign != 0 ? remainder > 0.0L : remainder < 0.0L;
    if (xNearerZero) {
      if (magnitude == kSmallestBits) return 0.0;  // x itself is below 2^-128
      half = kHalfLastBit - 1;
    }
  }
  // A carry out of the fraction raises the exponent, as rounding up to the
  // next power of two must.
  magnitude = (magnitude + half) & ~kDroppedMask;
  // 2^127 and above: the six-byte format's biased exponent (bias 129) is one
  // byte. Infinity and NaN lie above it as bit patterns.
  if (magnitude >= kTooLargeBits) fatalError(kErrorFloatOverflow);
  return std::bit_cast<double>(magnitude | sign);
}

// The stored rounding of a value known only to lie within `bound` of
// `approx`, when that is enough to decide it: true, with the stored real in
// `stored`, when the two ends approx − bound and approx + bound round to the
// same stored real, for then every value between them does (the rounding is
// monotonic). False when the interval holds a rounding boundary, or reaches
// near the ends of the stored range or across 0; the caller then works the
// value out exactly. The two ends are themselves rounded to doubles, so
// `bound` must exceed the true distance by 2^-52 |approx| at least.
inline bool roundWithin(double approx, double bound, double& stored) {
  using namespace stored_real_detail;
  constexpr std::uint64_t kLowBits = std::uint64_t{1023 - 120} << 52;   // 2^-120
  constexpr std::uint64_t kHighBits = std::uint64_t{1023 + 120} << 52;  // 2^120
  const std::uint64_t lo = std::bit_cast<std::uint64_t>(approx - bound);
  const std::uint64_t hi = std::bit_cast<std::uint64_t>(approx + bound);
  const std::uint64_t sign = hi & kSignBit;
  const std::uint64_t loMagnitude = lo ^ sign;  // has the sign bit set when lo has the other sign
  const std::uint64_t hiMagnitude = hi ^ sign;
  const std::uint64_t roundedLo = (loMagnitude + kHalfLastBit) & ~kDroppedMask;
  const std::uint64_t roundedHi = (hiMagnitude + kHalfLastBit) & ~kDroppedMask;
  // Unsigned: a magnitude with the sign bit set (the other sign, or NaN)
  // fails the range test as well.
  if (roundedLo != roundedHi || loMagnitude - kLowBits >= kHighBits - kLowBits ||
      hiMagnitude - kLowBits >= kHighBits - kLowBits) {
    return false;
  }
  stored = std::bit_cast<double>(roundedLo | sign);
  return true;
}

// The same rounding, as an extended value.
inline Extended roundToStored(Extended x) { return roundToStoredDouble(x); }

// A real variable of the model. It reads as an extended value, so expressions
// over stored reals are evaluated in extended precision, and every assignment
// rounds to the stored precision. The value is kept in a double, which holds
// every six-byte real exactly.
class Real {
 public:
  Real() = default;
  Real(Extended x) : value_(roundToStoredDouble(x)) {}  // NOLINT: implicit by design
#ifdef SMO_EXTENDED_IN_SOFTWARE
  // A number of any arithmetic type, as the extended value it converts to.
  template <typename T>
    requires std::is_arithmetic_v<T>
  Real(T x) : Real(Extended(x)) {}  // NOLINT: implicit by design
  template <typename T>
    requires std::is_arithmetic_v<T>
  Real& operator=(T x) {
    return *this = Extended(x);
  }
#endif
  Real& operator=(Extended x) {
    value_ = roundToStoredDouble(x);
    return *this;
  }
  // A value that is already a stored real, taken as it is without rounding.
  // Precondition: value is +0, or has at most 40 significant bits and
  // 2^-128 <= |value| < 2^127 (a draw of the generator, a value computed
  // and rounded elsewhere). Checked in debug builds.
  static Real fromStored(double value) {
    assert(std::bit_cast<std::uint64_t>(roundToStoredDouble(value)) == std::bit_cast<std::uint64_t>(value));
    Real r;
    r.value_ = value;
    return r;
  }
  operator Extended() const { return value_; }  // NOLINT: implicit by design
  double value() const { return value_; }

 private:
  double value_ = 0.0;
};

// Rounds to the nearest integer, ties to the even one (50.5 gives 50, 117.5
// gives 118): the rounding of pixel positions, chart scales and the device
// rate of the log.
#ifdef SMO_EXTENDED_IN_SOFTWARE
inline std::int64_t roundHalfEven(Extended x) { return x.roundedToEven(); }
#else
inline std::int64_t roundHalfEven(Extended x) { return __builtin_llrintl(x); }
#endif
