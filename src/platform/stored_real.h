// Stored reals: every real of the model (parameters, simulator state,
// results) holds a value that the six-byte real format can represent.
// Arithmetic is done in x87 extended precision (64-bit mantissa) from the
// stored values; storing a result rounds it to 40 significant bits.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "platform/fatal_error.h"

using Extended = long double;

static_assert(sizeof(long double) >= 10, "extended precision long double required");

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
inline std::int64_t roundHalfEven(Extended x) { return __builtin_llrintl(x); }
