// The six-byte real format of the results file. Encoding goes through the
// same rounding as every store of a real, so a value written to the file is
// the value the model holds.
#include "results/real48.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kReal48Bias = 129;                        // 129 = exponent bias of the six-byte format
constexpr int kExtendedBias = 16383;                    // exponent bias of the extended format
constexpr int kFractionBits = 39;                       // stored below the implicit leading 1
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << kFractionBits;  // bit 39 of the field

}  // namespace

Real48Bytes encodeReal48(Extended value) {
  // Rounds to 40 significant bits, to nearest, ties away from zero; gives 0
  // below 2^-128 and ends the program with code 205 when too large.
  const Extended stored = roundToStored(value);
  Real48Bytes bytes{};
  if (stored == 0.0L) return bytes;

  std::uint64_t mantissa;  // explicit leading bit in bit 63
  std::uint16_t signExponent;
  std::memcpy(&mantissa, &stored, 8);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&stored) + 8, 2);

  const int exponent = (signExponent & 0x7fff) - kExtendedBias;  // stored = 1.f × 2^exponent
  // The 40 kept bits are 63..24 of the extended mantissa; drop the leading 1.
  std::uint64_t field = (mantissa >> 24) & kFractionMask;
  if (signExponent & 0x8000) field |= kSignBit;

  bytes[0] = static_cast<std::uint8_t>(exponent + kReal48Bias);
  for (int i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<std::uint8_t>(field & 0xff);
    field >>= 8;
  }
  return bytes;
}

Extended decodeReal48(const Real48Bytes& bytes) {
  if (bytes[0] == 0) return 0.0L;
  std::uint64_t field = 0;
  for (int i = 5; i >= 1; --i) field = (field << 8) | bytes[i];
  const std::uint64_t significand = (std::uint64_t{1} << kFractionBits) | (field & kFractionMask);
  // Exact: a 40-bit integer scaled by a power of two well inside the range.
  const Extended magnitude = std::ldexp(static_cast<Extended>(significand), bytes[0] - kReal48Bias - kFractionBits);
  return (field & kSignBit) ? -magnitude : magnitude;
}
