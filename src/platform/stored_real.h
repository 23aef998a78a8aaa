// Stored reals: every real of the model (parameters, simulator state,
// results) holds a value that the six-byte real format can represent.
// Arithmetic is done in x87 extended precision (64-bit mantissa) from the
// stored values; storing a result rounds it to 40 significant bits.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/fatal_error.h"

using Extended = long double;

static_assert(sizeof(long double) >= 10, "extended precision long double required");

// Rounds x to 40 significant bits, to nearest, ties away from zero, straight
// from its extended value. Magnitudes below 2^-128 give 0 (the sign is lost);
// a result of 2^127 or more ends the program with code 205 (overflow).
inline Extended roundToStored(Extended x) {
  struct Bits {
    std::uint64_t mantissa;  // explicit leading bit in bit 63
    std::uint16_t signExponent;
  } bits;
  std::memcpy(&bits, &x, 10);
  const int biased = bits.signExponent & 0x7fff;
  if (biased == 0x7fff) fatalError(kErrorFloatOverflow);  // infinity or NaN
  const int exponent = biased - 16383;                    // x = 1.f × 2^exponent
  if (biased == 0 || exponent < -128) return 0.0L;
  std::uint64_t mantissa = bits.mantissa;
  // 40 bits kept: 63..24; bit 23 is the first dropped one.
  const std::uint64_t rounded = mantissa + (std::uint64_t{1} << 23);
  int newExponent = exponent;
  if (rounded < mantissa) {  // carry out of the 40 bits: next power of two
    mantissa = std::uint64_t{1} << 63;
    ++newExponent;
  } else {
    mantissa = rounded & ~((std::uint64_t{1} << 24) - 1);
  }
  // 129 = exponent bias of the six-byte format; its biased exponent is one byte.
  if (newExponent + 129 > 255) fatalError(kErrorFloatOverflow);
  bits.mantissa = mantissa;
  bits.signExponent = static_cast<std::uint16_t>((bits.signExponent & 0x8000) | (newExponent + 16383));
  Extended result;
  std::memcpy(&result, &bits, 10);
  return result;
}

// A real variable of the model. It reads as an extended value, so expressions
// over stored reals are evaluated in extended precision, and every assignment
// rounds to the stored precision. The value is kept in a double, which holds
// every six-byte real exactly.
class Real {
 public:
  Real() = default;
  Real(Extended x) : value_(static_cast<double>(roundToStored(x))) {}  // NOLINT: implicit by design
  Real& operator=(Extended x) {
    value_ = static_cast<double>(roundToStored(x));
    return *this;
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
