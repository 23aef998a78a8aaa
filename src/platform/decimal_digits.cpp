// The 18 leading decimal digits of the exact value of a real. An extended
// real is m × 2^e with a 64-bit integer m, so |x| × 10^k is the exact
// fraction m × 10^k × 2^e; the digits come from that fraction by integer
// arithmetic only, never from a rounded product, so a stored real prints as
// the value it holds.
#include "platform/decimal_digits.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t kTenTo17 = 100000000000000000ULL;
constexpr std::uint64_t kTenTo18 = 1000000000000000000ULL;

// x = mantissa × 2^exponent with bit 63 of the mantissa set.
struct Binary {
  std::uint64_t mantissa;
  int exponent;
};

// A normal double: its 52 fraction bits and the leading one move up by 11 to
// bit 63; 1023 = exponent bias of the double format.
Binary decompose(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t mantissa = ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) << 11;
  return {mantissa, biased - 1023 - 63};
}

Binary decompose(Extended x) {
  std::uint64_t mantissa;
  std::uint16_t signExponent;
  std::memcpy(&mantissa, &x, 8);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  const int biased = signExponent & 0x7fff;
  // 16383 = exponent bias of the extended format, 63 = bits below the leading one.
  int exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
  const int shift = __builtin_clzll(mantissa);  // nonzero below the normal range only
  return {mantissa << shift, exponent - shift};
}

// floor(p × log10 2): for |p| <= 2620 by the integer product
// floor(p × 315653 / 2^20), which equals it for every p of that range
// (each one checked); beyond it, at the extended range's far ends, in
// floating point.
int floorLog10OfPowerOfTwo(int p) {
  if (p >= -2620 && p <= 2620) return (p * 315653) >> 20;
  return static_cast<int>(std::floor(p * 0.30102999566398119521));
}

// floor(|x| × 10^k) and whether the part cut off is at least one half.
struct Scaled {
  std::uint64_t whole;
  bool roundUp;
};

// ---- Fast path: k in 0..27, where 5^k fits in 63 bits ----

constexpr int kFastMaxScale = 27;  // 5^27 = 7450580596923828125 < 2^63

struct PowersOfFive {
  std::uint64_t value[kFastMaxScale + 1];
  constexpr PowersOfFive() : value() {
    value[0] = 1;
    for (int k = 1; k <= kFastMaxScale; ++k) value[k] = value[k - 1] * 5;
  }
};
constexpr PowersOfFive kPowersOfFive;

// m × 10^k × 2^e = (m × 5^k) × 2^(e + k): one 128-bit product, then a shift.
// The caller keeps the result below 2^64, which with m >= 2^63 makes the
// shift between 0 and 127.
Scaled scaleFast(const Binary& b, int k) {
  __extension__ using Uint128 = unsigned __int128;
  const Uint128 product = static_cast<Uint128>(b.mantissa) * kPowersOfFive.value[k];
  const int shift = -(b.exponent + k);
  if (shift == 0) return {static_cast<std::uint64_t>(product), false};
  return {static_cast<std::uint64_t>(product >> shift), ((product >> (shift - 1)) & 1) != 0};
}

// ---- Exact path: big integers for every other scale ----

// An unsigned integer of up to kLimbs 32-bit limbs, least significant first.
// The extended range needs at most about 16600 bits (10^4969 × 2^64 for the
// smallest values, 10^4915 × 2^63 as a divisor for the largest).
struct BigUnsigned {
  static constexpr int kLimbs = 544;
  std::uint32_t limb[kLimbs];
  int size;  // limbs in use, the top one nonzero (0 for the value 0)
};

void setValue(std::uint64_t v, BigUnsigned& a) {
  a.size = 0;
  while (v != 0) {
    a.limb[a.size++] = static_cast<std::uint32_t>(v);
    v >>= 32;
  }
}

void grow(BigUnsigned& a, std::uint32_t topLimb) {
  if (a.size == BigUnsigned::kLimbs) std::abort();  // beyond any extended value
  a.limb[a.size++] = topLimb;
}

void multiplySmall(std::uint32_t factor, BigUnsigned& a) {
  std::uint64_t carry = 0;
  for (int i = 0; i < a.size; ++i) {
    const std::uint64_t t = static_cast<std::uint64_t>(a.limb[i]) * factor + carry;
    a.limb[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) grow(a, static_cast<std::uint32_t>(carry));
}

void multiplyPowerOfTen(int k, BigUnsigned& a) {
  for (; k >= 9; k -= 9) multiplySmall(1000000000u, a);
  static constexpr std::uint32_t kSmallPowers[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  if (k > 0) multiplySmall(kSmallPowers[k], a);
}

void shiftLeft(int bits, BigUnsigned& a) {
  if (a.size == 0 || bits == 0) return;
  const int limbs = bits / 32;
  const int rest = bits % 32;
  const int newSize = a.size + limbs + 1;
  if (newSize > BigUnsigned::kLimbs) std::abort();
  a.limb[newSize - 1] = 0;
  for (int i = a.size - 1; i >= 0; --i) {
    const std::uint64_t v = static_cast<std::uint64_t>(a.limb[i]) << rest;
    a.limb[i + limbs + 1] |= static_cast<std::uint32_t>(v >> 32);
    a.limb[i + limbs] = static_cast<std::uint32_t>(v);
  }
  for (int i = 0; i < limbs; ++i) a.limb[i] = 0;
  a.size = newSize;
  while (a.size > 0 && a.limb[a.size - 1] == 0) --a.size;
}

void shiftRightOne(BigUnsigned& a) {
  for (int i = 0; i < a.size; ++i) {
    const std::uint32_t high = (i + 1 < a.size) ? a.limb[i + 1] : 0;
    a.limb[i] = (a.limb[i] >> 1) | (high << 31);
  }
  while (a.size > 0 && a.limb[a.size - 1] == 0) --a.size;
}

int compare(const BigUnsigned& a, const BigUnsigned& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

// a -= b, for a >= b.
void subtract(const BigUnsigned& b, BigUnsigned& a) {
  std::int64_t borrow = 0;
  for (int i = 0; i < a.size; ++i) {
    std::int64_t t = static_cast<std::int64_t>(a.limb[i]) - (i < b.size ? b.limb[i] : 0) - borrow;
    borrow = t < 0 ? 1 : 0;
    a.limb[i] = static_cast<std::uint32_t>(t + (borrow << 32));
  }
  while (a.size > 0 && a.limb[a.size - 1] == 0) --a.size;
}

// floor(m × 10^k × 2^e) by long division of numerator by denominator, the
// quotient being below 2^64 for the scales the caller tries.
Scaled scaleExact(const Binary& b, int k) {
  BigUnsigned numerator;
  BigUnsigned denominator;
  setValue(b.mantissa, numerator);
  setValue(1, denominator);
  if (k >= 0) {
    multiplyPowerOfTen(k, numerator);
  } else {
    multiplyPowerOfTen(-k, denominator);
  }
  if (b.exponent >= 0) {
    shiftLeft(b.exponent, numerator);
  } else {
    shiftLeft(-b.exponent, denominator);
  }

  BigUnsigned divisor = denominator;
  shiftLeft(63, divisor);
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    if (compare(numerator, divisor) >= 0) {
      subtract(divisor, numerator);
      quotient |= std::uint64_t{1} << bit;
    }
    shiftRightOne(divisor);
  }
  // numerator now holds the remainder; half or more rounds up.
  shiftLeft(1, numerator);
  return {quotient, compare(numerator, denominator) >= 0};
}

// The digits of the nonzero value b.
DecimalDigits digitsOf(const Binary& b, bool fastAllowed) {
  // 2^p <= |x| < 2^(p+1) with p = exponent + 63, so the decimal exponent is
  // floor(p × log10 2) or one more; the start is never above it.
  const int p = b.exponent + 63;
  int exponent = floorLog10OfPowerOfTwo(p);
  Scaled s;
  for (;;) {
    const int k = 17 - exponent;
    s = (fastAllowed && k >= 0 && k <= kFastMaxScale) ? scaleFast(b, k) : scaleExact(b, k);
    if (s.whole >= kTenTo17) break;
    --exponent;  // not reached from the start above; kept for safety
  }
  if (s.whole >= kTenTo18) {
    // One digit too many: floor(y / 10) = floor(floor(y) / 10), and the part
    // cut off is a half or more exactly when the last digit is 5 or more.
    s.roundUp = s.whole % 10 >= 5;
    s.whole /= 10;
    ++exponent;
  }
  std::uint64_t n = s.whole + (s.roundUp ? 1 : 0);
  if (n == kTenTo18) {  // 999…9.5 and above rounds to the next power of ten
    n = kTenTo17;
    ++exponent;
  }
  return {n, exponent};
}

}  // namespace

DecimalDigits decimalDigits(Extended x) {
  if (x == 0.0L) return {0, 0};
  // Every stored real is a double, and its bits are read from the double
  // rather than from the ten bytes of the extended value.
  const double asDouble = static_cast<double>(x);
  if (static_cast<Extended>(asDouble) == x && std::isnormal(asDouble)) return digitsOf(decompose(asDouble), true);
  return digitsOf(decompose(x), true);
}

DecimalDigits decimalDigits(double x) {
  if (x == 0.0) return {0, 0};
  if (!std::isnormal(x)) return decimalDigits(static_cast<Extended>(x));
  return digitsOf(decompose(x), true);
}

DecimalDigits decimalDigitsExact(Extended x) {
  if (x == 0.0L) return {0, 0};
  return digitsOf(decompose(x), false);
}
