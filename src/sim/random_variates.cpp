// The random variates of the model: one linear congruential generator for
// every random number, seeded from the time of day at the start of each
// realization; Erlang intervals of order 3 for the sources and the constant
// service time of the device.
#include "sim/random_variates.h"

#include <bit>
#include <cmath>

#include "platform/clock.h"

std::uint32_t randSeed = 0;

namespace {

// The largest stored real, (2 − 2^-39) × 2^126: the interval of an event
// that never comes, for a rate of 0.
constexpr Extended kNever = (2.0L - 0x1p-39L) * 0x1p126L;

}  // namespace

namespace variates_detail {

StoredMemo phaseFactors;

const Real& rememberPhaseFactor(const Real& lambda) { return phaseFactors.remember(lambda, -1.0L / lambda); }

// The Erlang time as the algorithm defines it: each logarithm and both sums
// in extended precision, in this order, the product with the stored c, the
// result stored.
Real erlangProduct(const Real& c, std::uint32_t n1, std::uint32_t n2, std::uint32_t n3) {
  const Real u1 = drawOf(n1), u2 = drawOf(n2), u3 = drawOf(n3);
  return c * ((logl(u1) + logl(u2)) + logl(u3));
}

void neverArrives(Real& result) { result = kNever; }

}  // namespace variates_detail

using namespace variates_detail;

Real uniformRandom() { return drawOf(nextNumerator()); }

void seedFromClock() {
  // The high half of the state is the second and hundredth, the low half
  // the hour and minute.
  const TimeOfDay t = GetTime();
  randSeed = (static_cast<std::uint32_t>(t.seconds) * 256u + t.hundredths) * 65536u +
             (static_cast<std::uint32_t>(t.hours) * 256u + t.minutes);
}

void seedSourceStream(Real& /*sourceRate*/) { seedFromClock(); }

void seedDeviceStream(Real& /*deviceRate*/) { seedFromClock(); }

Real deterministicTime(Real& rate) {
  // A device of rate 0 never completes: the largest stored real.
  if (rate.value() == 0.0) return kNever;
  static StoredMemo memo;
  if (const Real* known = memo.find(rate)) return *known;
  return memo.remember(rate, 1.0L / rate);
}
