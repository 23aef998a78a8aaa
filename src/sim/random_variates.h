// The random variates: one uniform generator seeded from the time of day,
// Erlang intervals of order 3 for the sources, the constant service time.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/stored_real.h"

extern std::uint32_t randSeed;  // the generator's state

Real uniformRandom();                      // 0 <= u < 1; advances randSeed
void seedFromClock();                      // randSeed from the time of day
void seedSourceStream(Real& sourceRate);   // reseeds from the clock; the rate is not used
void seedDeviceStream(Real& deviceRate);   // reseeds from the clock; the rate is not used
void erlangTime(Real& result, Real& lambda);  // an Erlang time of order 3 with phase rate lambda (in line, below)
Real deterministicTime(Real& rate);        // 1 / rate

// ---- The Erlang time in line: the event loop draws about two an event ----
namespace variates_detail {

// 2^-32: the step between draws, and the smallest positive draw.
inline constexpr double kSmallestDraw = 0x1p-32;

// A memo of a function of one stored real: the value depends on the bits of
// the argument alone, so a remembered value is the value the computation
// would give again. Four places, replaced in turn; the engine asks for the
// three source rates and the device rate over and over. The program is
// single-threaded.
class StoredMemo {
 public:
  const Real* find(const Real& argument) const {
    const std::uint64_t key = std::bit_cast<std::uint64_t>(argument.value());
    for (int i = 0; i < kPlaces; ++i) {
      if (keys_[i] == key) return &values_[i];
    }
    return nullptr;
  }
  const Real& remember(const Real& argument, Real value) {
    const int i = next_;
    next_ = (next_ + 1) & (kPlaces - 1);
    keys_[i] = std::bit_cast<std::uint64_t>(argument.value());
    values_[i] = value;
    return values_[i];
  }

 private:
  static constexpr int kPlaces = 4;  // a power of two
  // A NaN pattern: no stored real has it, so an empty place never matches.
  std::uint64_t keys_[kPlaces] = {~0ull, ~0ull, ~0ull, ~0ull};
  Real values_[kPlaces] = {};
  int next_ = 0;
};

// c := −1 / λ, stored; remembered for the rates seen last.
extern StoredMemo phaseFactors;
const Real& rememberPhaseFactor(const Real& lambda);
inline const Real& phaseFactor(const Real& lambda) {
  if (const Real* known = phaseFactors.find(lambda)) [[likely]] return *known;
  return rememberPhaseFactor(lambda);
}

// Advances the generator and gives the new draw as its numerator n, the
// draw being u = n / 2^32. Unsigned words wrap modulo 2^32, as the generator
// requires; the new state read as a signed word, shifted by 2^31 into
// 0..2^32 − 1, is n.
constexpr std::uint32_t kMultiplier = 134775813u;
inline std::uint32_t nextNumerator() {
  randSeed = randSeed * kMultiplier + 1u;
  return randSeed + 0x80000000u;
}

// Three steps of the generator at once. With x' = a x + 1 (mod 2^32), the
// second and third states are a² x + (a + 1) and a³ x + (a² + a + 1), the
// same words as stepping one at a time, but each formed from x directly
// rather than waiting for the one before.
inline void nextThreeNumerators(std::uint32_t& n1, std::uint32_t& n2, std::uint32_t& n3) {
  constexpr std::uint32_t a = kMultiplier;
  constexpr std::uint32_t a2 = a * a;
  constexpr std::uint32_t a3 = a2 * a;
  const std::uint32_t x = randSeed;
  const std::uint32_t x1 = a * x + 1u;
  const std::uint32_t x2 = a2 * x + (a + 1u);
  const std::uint32_t x3 = a3 * x + (a2 + a + 1u);
  randSeed = x3;
  n1 = x1 + 0x80000000u;
  n2 = x2 + 0x80000000u;
  n3 = x3 + 0x80000000u;
}

// n / 2^32: at most 32 significant bits, a stored real as it stands.
inline Real drawOf(std::uint32_t numerator) { return Real::fromStored(static_cast<double>(numerator) * kSmallestDraw); }

// The Erlang time as the algorithm defines it, from the three numerators.
Real erlangProduct(const Real& c, std::uint32_t n1, std::uint32_t n2, std::uint32_t n3);
void neverArrives(Real& result);  // the largest stored real: a rate of 0 never sends

// A shortcut to the same stored value, taken only where it is certain to
// agree. With S = ln u1 + ln u2 + ln u3 exactly and T = c × S:
//   The definition: each extended logarithm is within 1 unit in its 64th
//   bit (relative error 2^-63), and the three have one sign, so with the two
//   sums and the product (2^-64 each) it yields T within 2^-61 |T|.
//   The shortcut: the product of the three numerators is formed in double,
//   n1 × n2 rounding once (2^-53) and × n3 once more (2^-53), so the double
//   P = u1 × u2 × u3 (the scaling by 2^-96 is exact) has
//   ln P = S ± 2.001 × 2^-53. The double logarithm is taken to be within
//   2 units in its last place (4 × 2^-53 relative; the library's own bound
//   is about half a unit, the tests check 1 unit), the product with c rounds
//   once (2^-53). With |ln P| >= 1/4 that puts p = c × log P within
//   (8.01 + 4 + 1) × 2^-53 |T| of T, so p and the definition's extended
//   value are less than 14 units of p's last place apart.
// The store rounds at the 13th bit below p's last: p decides it whenever
// its 13 dropped bits are more than 32 units away from the tie (a factor 2
// to spare); otherwise the definition is evaluated. That happens for about
// 1 draw in 100: 64 / 8192 of them near a tie, and those with |ln P| < 1/4
// (three draws near 1).
inline Real erlangProductFast(const Real& c, std::uint32_t n1, std::uint32_t n2, std::uint32_t n3) {
  constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
  constexpr std::uint64_t kDroppedMask = (std::uint64_t{1} << 13) - 1;
  constexpr std::uint64_t kTie = std::uint64_t{1} << 12;
  constexpr std::uint64_t kMargin = 32;
  // Far from the stored range's ends, so neither 0 nor overflow is in doubt.
  constexpr std::uint64_t kLowBits = std::uint64_t{1023 - 120} << 52;   // 2^-120
  constexpr std::uint64_t kHighBits = std::uint64_t{1023 + 120} << 52;  // 2^120

  const double product = (static_cast<double>(n1) * static_cast<double>(n2)) * static_cast<double>(n3) * 0x1p-96;
  const double logSum = std::log(product);
  const double p = c.value() * logSum;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(p);
  const std::uint64_t sign = bits & kSignBit;
  const std::uint64_t magnitude = bits ^ sign;
  const bool nearTie = (magnitude & kDroppedMask) - (kTie - kMargin) <= 2 * kMargin;
  if (logSum > -0.25 || nearTie || magnitude - kLowBits >= kHighBits - kLowBits) [[unlikely]] {
    return erlangProduct(c, n1, n2, n3);
  }
  // Rounded to nearest at 40 bits; not a tie, so its direction is plain.
  return Real::fromStored(std::bit_cast<double>(((magnitude + kTie) & ~kDroppedMask) | sign));
}

}  // namespace variates_detail

inline void erlangTime(Real& result, Real& lambda) {
  using namespace variates_detail;
  // u1, u2, u3 := three draws, held as their numerators (u = n / 2^32).
  std::uint32_t n1, n2, n3;
  nextThreeNumerators(n1, n2, n3);
  // One state in 2^32 draws exactly 0, whose logarithm is -infinity; it is
  // taken as the smallest positive draw, 2^-32 (numerator 1), so the
  // interval stays finite (at most 3 × 32 ln 2 / lambda) and the three draws
  // are consumed as usual.
  if (n1 == 0) n1 = 1;
  if (n2 == 0) n2 = 1;
  if (n3 == 0) n3 = 1;
  // A source of rate 0 never sends: its interval is the largest stored real.
  if (lambda.value() == 0.0) {
    neverArrives(result);
    return;
  }
  // c := −1 / λ; t := c × ((ln u1 + ln u2) + ln u3).
  result = erlangProductFast(phaseFactor(lambda), n1, n2, n3);
}

