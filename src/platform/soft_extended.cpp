// Extended precision in software: the square root, the logarithm, whole
// powers and scaling by powers of two.
#include "platform/soft_extended.h"

#include <cfloat>
#include <cmath>

using soft_extended_detail::U128;

namespace {

// The 128-bit IEEE format (113-bit significand): long double where that is
// its format (WebAssembly), the compiler's __float128 elsewhere. Its
// operations are correctly rounded in both, so the logarithm below gives
// the same bits on every platform.
#if LDBL_MANT_DIG == 113
using Quad = long double;
#else
using Quad = __float128;
#endif

// floor(sqrt(m)) for m < 2^128, from the double's estimate mended by
// Newton's steps on integers.
std::uint64_t integerSquareRoot(U128 m) {
  auto s = static_cast<U128>(std::sqrt(static_cast<double>(m)));
  if (s == 0) s = 1;
  for (int i = 0; i < 2; ++i) s = (s + m / s) / 2;
  if (s > 0xffffffffffffffffu) s = 0xffffffffffffffffu;
  while (s * s > m) --s;
  while (s < 0xffffffffffffffffu && (s + 1) * (s + 1) <= m) ++s;
  return static_cast<std::uint64_t>(s);
}

// A quad value rounded to 64 bits, to nearest, ties to even.
SoftExtended fromQuad(Quad q) {
  const auto bits = std::bit_cast<U128>(q);
  const bool negative = (bits >> 127) != 0;
  const int biased = static_cast<int>((bits >> 112) & 0x7fff);
  const U128 fraction = bits & ((static_cast<U128>(1) << 112) - 1);
  if (biased == 0) return SoftExtended::fromFields(negative, 0, 0);  // the model's values are far above 2^-16382
  if (biased == 0x7fff) return fraction == 0 ? SoftExtended::infinity(negative) : SoftExtended::nan();
  // Both formats have bias 16383: the leading bit at 127 of the window.
  const U128 window = (fraction | (static_cast<U128>(1) << 112)) << 15;
  return SoftExtended::roundPack(negative, biased - soft_extended_detail::kBias, window, false);
}

Quad toQuad(SoftExtended x) {
  Quad q = static_cast<Quad>(x.mantissa());  // exact: 64 bits
  int scale = x.exponent() - 63;
  for (; scale > 0; --scale) q *= 2;
  for (; scale < 0; ++scale) q /= 2;
  return x.negative() ? -q : q;
}

// 2 atanh(z) = ln((1 + z) / (1 − z)), from its series in z², for |z| <= 1/3
// (to 2^-116 and better).
Quad twiceAtanh(Quad z, int terms) {
  const Quad z2 = z * z;
  Quad sum = 0;
  for (int k = terms; k >= 1; --k) sum = (sum + Quad{1} / (2 * k + 1)) * z2;
  return 2 * z * (1 + sum);
}

// ln y for y in [1/2, 2] to 2^-112.
Quad slowLog(Quad y) { return twiceAtanh((y - 1) / (y + 1), 40); }

// The logarithm's tables. The mantissa m of x, taken in [√2/2, √2), lies
// within 1/256 of a point 1 + j/128; c = 1 / (1 + j/128) rounded to 16
// bits after the point makes m × c exact in a quad and within 2^-7.4 of 1,
// and ln m = ln(m c) − ln c. The point 1 has c = 1, so near x = 1 nothing
// cancels.
constexpr int kFirstCell = -38;  // (√2/2 − 1) × 128 = −37.5
constexpr int kLastCell = 53;    // (√2 − 1) × 128 = 53.0
constexpr int kCells = kLastCell - kFirstCell + 1;

struct LogTables {
  Quad c[kCells];
  Quad minusLnC[kCells];
  Quad ln2Rounded;  // ln 2 rounded to 64 bits: the x87 unit's constant
  Quad ratio;       // that constant over ln 2
  Quad inverseOdd[16];

  LogTables() {
    const Quad ln2 = slowLog(2);
    ln2Rounded = toQuad(fromQuad(ln2));
    ratio = ln2Rounded / ln2;
    for (int j = kFirstCell; j <= kLastCell; ++j) {
      const Quad point = 1 + Quad{static_cast<Quad>(j)} / 128;
      const Quad scaled = 65536 / point;
      auto whole = static_cast<std::int64_t>(scaled);
      if (scaled - whole >= Quad{0.5}) ++whole;
      c[j - kFirstCell] = Quad{static_cast<Quad>(whole)} / 65536;
      minusLnC[j - kFirstCell] = -slowLog(c[j - kFirstCell]);
    }
    for (int k = 0; k < 16; ++k) inverseOdd[k] = Quad{1} / (2 * k + 1);
  }
};

const LogTables& logTables() {
  static const LogTables tables;
  return tables;
}

}  // namespace

SoftExtended sqrtl(SoftExtended x) {
  if (x.isNaN()) return x;
  if (x.isZero()) return x;
  if (x.negative()) return SoftExtended::nan();
  if (x.isInfinite()) return x;
  // x = M × 2^(2k) with M in [2^126, 2^128); sqrt M in [2^63, 2^64).
  int scale = x.exponent() - 63 - 64;
  U128 m = static_cast<U128>(x.mantissa()) << 64;
  if ((scale & 1) != 0) {
    m >>= 1;
    ++scale;
  }
  const std::uint64_t s = integerSquareRoot(m);
  const U128 remainder = m - static_cast<U128>(s) * s;
  // sqrt M is never exactly s + 1/2; it lies above when M > s² + s.
  const std::uint64_t below = remainder > s ? 0xC000000000000000u : remainder != 0 ? 1 : 0;
  const U128 window = (static_cast<U128>(s) << 64) | below;
  return SoftExtended::roundPack(false, 63 + scale / 2, window, false);
}

// The x87 library's logarithm is ln 2 (the unit's constant, rounded to 64
// bits) times log2 x, formed by the unit at once and rounded once: the
// value K ln x with K = (ln 2 rounded) / ln 2, rounded to 64 bits. Here
// K ln x is formed in quads to about 2^-110 and rounded; the two agree on
// every draw of the generator, x = n / 2^32 for n = 1 ... 2^32 − 1
// (checked one by one against the unit).
SoftExtended logl(SoftExtended x) {
  if (x.isNaN()) return x;
  if (x.isZero()) return SoftExtended::infinity(true);
  if (x.negative()) return SoftExtended::nan();
  if (x.isInfinite()) return x;
  const LogTables& t = logTables();
  // x = m × 2^e with m in [√2/2, √2); 0xB504F333F9DE6484 = √2 × 2^63. The
  // cell j = round((m − 1) × 128) comes from the mantissa's bits.
  int e = x.exponent();
  const std::uint64_t bits = x.mantissa();
  Quad m = static_cast<Quad>(bits);  // exact: 64 bits
  int j;
  if (bits > 0xB504F333F9DE6484u) {
    ++e;
    m *= Quad{0x1p-64};  // exact
    const std::uint64_t below = 0 - bits;  // (1 − m) × 2^64
    j = -static_cast<int>((below + (std::uint64_t{1} << 56)) >> 57);
  } else {
    m *= Quad{0x1p-63};  // exact
    j = static_cast<int>(((bits - (std::uint64_t{1} << 63)) + (std::uint64_t{1} << 55)) >> 56);
  }
  if (j < kFirstCell) j = kFirstCell;
  if (j > kLastCell) j = kLastCell;
  const Quad r = m * t.c[j - kFirstCell] - 1;  // exact
  // ln(1 + r) = 2 atanh(z) = 2z (1 + S), z = r / (2 + r), |z| < 2^-8.4 and
  // S = z²/3 + z⁴/5 + ... + z¹⁴/15 (the rest is below 2^-117 of the value).
  // The terms from z⁸/9 on are below 2^-67 of 1 + S and are summed in
  // doubles, which is good to 2^-120.
  const Quad z = r / (2 + r);
  const Quad z2 = z * z;
  const double w = static_cast<double>(z2);
  const double tail = w * (1.0 / 9 + w * (1.0 / 11 + w * (1.0 / 13 + w * (1.0 / 15))));
  const Quad sum = z2 * (t.inverseOdd[1] + z2 * (t.inverseOdd[2] + z2 * (t.inverseOdd[3] + static_cast<Quad>(tail))));
  const Quad twoZ = 2 * z;
  const Quad lnM = t.minusLnC[j - kFirstCell] + (twoZ + twoZ * sum);
  return fromQuad(static_cast<Quad>(e) * t.ln2Rounded + t.ratio * lnM);
}

SoftExtended powl(SoftExtended x, int n) {
  const bool invert = n < 0;
  unsigned k = invert ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  SoftExtended result = 1;
  SoftExtended square = x;
  while (k != 0) {
    if ((k & 1) != 0) result *= square;
    k >>= 1;
    if (k != 0) square *= square;
  }
  return invert ? SoftExtended(1) / result : result;
}

SoftExtended std::ldexp(SoftExtended x, int exponent) {
  if (x.isZero() || x.isNaN() || x.isInfinite()) return x;
  const int biased = x.biasedExponent() + exponent;
  if (biased >= soft_extended_detail::kMaxBiased) return SoftExtended::infinity(x.negative());
  if (biased <= 0) return SoftExtended::fromFields(x.negative(), 0, 0);
  return SoftExtended::fromFields(x.negative(), static_cast<std::uint16_t>(biased), x.mantissa());
}
