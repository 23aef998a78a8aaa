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

// ---- Double-double arithmetic: a value as the unevaluated sum hi + lo of
// two doubles, good to about 2^-104 (Dekker's exact product without a fused
// multiply-add, which WebAssembly lacks).
struct DoubleDouble {
  double hi, lo;
};

DoubleDouble twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble quickTwoSum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

DoubleDouble twoProduct(double a, double b) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ta = kSplit * a, tb = kSplit * b;
  const double ah = ta - (ta - a), al = a - ah;
  const double bh = tb - (tb - b), bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = twoSum(a.hi, b.hi);
  const DoubleDouble t = twoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = quickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return quickTwoSum(s.hi, s.lo);
}

DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = twoProduct(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quickTwoSum(p.hi, p.lo);
}

DoubleDouble operator/(DoubleDouble a, DoubleDouble b) {
  const double q1 = a.hi / b.hi;
  DoubleDouble r = a + DoubleDouble{-1, 0} * (b * DoubleDouble{q1, 0});
  const double q2 = r.hi / b.hi;
  r = r + DoubleDouble{-1, 0} * (b * DoubleDouble{q2, 0});
  const double q3 = r.hi / b.hi;
  return quickTwoSum(q1, q2) + DoubleDouble{q3, 0};
}

DoubleDouble toDoubleDouble(Quad q) {
  const auto hi = static_cast<double>(q);
  return {hi, static_cast<double>(q - hi)};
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
  // The same in double-double, for the fast path.
  double cDouble[kCells];
  DoubleDouble minusLnCDouble[kCells];
  DoubleDouble ln2RoundedDouble, ratioDouble, inverseOddDouble[4];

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
    for (int j = 0; j < kCells; ++j) {
      cDouble[j] = static_cast<double>(c[j]);  // exact: 17 bits
      minusLnCDouble[j] = toDoubleDouble(minusLnC[j]);
    }
    ln2RoundedDouble = toDoubleDouble(ln2Rounded);  // exact: 64 bits
    ratioDouble = toDoubleDouble(ratio);
    for (int k = 0; k < 4; ++k) inverseOddDouble[k] = toDoubleDouble(inverseOdd[k]);
  }
};

const LogTables& logTables() {
  static const LogTables tables;
  return tables;
}

// The logarithm's value in double-double, to about 2^-100 relative, rounded
// to 64 bits when that is certain: false when the value lies within 2^-94
// of a rounding boundary (or near a power of two), for the quad path to
// decide. Where it answers, it answers as the quad path does, whose error
// is far smaller (both are checked on every draw, tools/soft_log_check).
bool fastLog(const LogTables& t, int e, std::uint64_t bits, bool halved, int j, SoftExtended& result) {
  // r = m c − 1 exactly, as an integer: m = bits / 2^63 (or 2^64 when
  // halved), c = C / 2^16, so r × 2^79 (or 2^80) = bits × C − 2^79 (2^80).
  const auto bigC = static_cast<std::uint64_t>(t.cDouble[j - kFirstCell] * 65536);
  const U128 product = static_cast<U128>(bits) * bigC;
  const U128 one = static_cast<U128>(1) << (halved ? 80 : 79);
  const bool rNegative = product < one;
  const U128 magnitude = rNegative ? one - product : product - one;  // below 2^73
  const double rHi = static_cast<double>(magnitude);
  // The rest is below 2^21 and exact in a double; rHi may lie above.
  const auto rest = static_cast<double>(static_cast<__int128>(magnitude) - static_cast<__int128>(rHi));
  const double scale = halved ? 0x1p-80 : 0x1p-79;
  DoubleDouble r = quickTwoSum(rHi * scale, rest * scale);
  if (rNegative) r = {-r.hi, -r.lo};
  // ln(1 + r) = 2z (1 + S), z = r / (2 + r), as in the quad path.
  const DoubleDouble z = r / (DoubleDouble{2, 0} + r);
  const DoubleDouble z2 = z * z;
  const double w = z2.hi;
  const double tail = w * (1.0 / 9 + w * (1.0 / 11 + w * (1.0 / 13 + w * (1.0 / 15))));
  const DoubleDouble sum =
      z2 * (t.inverseOddDouble[1] + z2 * (t.inverseOddDouble[2] + z2 * (t.inverseOddDouble[3] + DoubleDouble{tail, 0})));
  const DoubleDouble twoZ{2 * z.hi, 2 * z.lo};
  const DoubleDouble lnM = t.minusLnCDouble[j - kFirstCell] + (twoZ + twoZ * sum);
  DoubleDouble v = DoubleDouble{static_cast<double>(e), 0} * t.ln2RoundedDouble + t.ratioDouble * lnM;
  if (v.hi == 0) return false;
  const bool negative = v.hi < 0;
  if (negative) v = {-v.hi, -v.lo};
  // v × 2^(64 − E) = A + B with A = vh scaled (an integer in [2^63, 2^64))
  // and |B| < 2^11.
  int exponentE = 0;
  std::frexp(v.hi, &exponentE);
  const double a = std::ldexp(v.hi, 64 - exponentE);
  const double b = std::ldexp(v.lo, 64 - exponentE);
  const double whole = std::floor(b);
  const double fraction = b - whole;  // exact
  if (std::fabs(fraction - 0.5) < 0x1p-30) return false;  // within 2^-94 of a half
  const std::int64_t step = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  const auto base = static_cast<std::uint64_t>(a);
  const std::uint64_t mantissa = base + static_cast<std::uint64_t>(step);
  // A step across a power of two is left to the quad path.
  if (step < 0 ? mantissa > base || (mantissa >> 63) == 0 : mantissa < base) return false;
  result = SoftExtended::fromFields(negative, static_cast<std::uint16_t>(exponentE - 1 + soft_extended_detail::kBias),
                                    mantissa);
  return true;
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
namespace {

SoftExtended logarithm(SoftExtended x, bool quadsOnly) {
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
  SoftExtended fast;
  if (!quadsOnly && fastLog(t, e, bits, bits > 0xB504F333F9DE6484u, j, fast)) return fast;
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

}  // namespace

SoftExtended logl(SoftExtended x) { return logarithm(x, false); }
SoftExtended loglByQuads(SoftExtended x) { return logarithm(x, true); }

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
