// The random variates of the model: one linear congruential generator for
// every random number, seeded from the time of day at the start of each
// realization; Erlang intervals of order 3 for the sources and the constant
// service time of the device.
#include "sim/random_variates.h"

#include <cmath>

#include "platform/clock.h"

std::uint32_t randSeed = 0;

namespace {

// The largest stored real, (2 − 2^-39) × 2^126: the interval of an event
// that never comes, for a rate of 0.
constexpr Extended kNever = (2.0L - 0x1p-39L) * 0x1p126L;

// 2^-32: the step between draws, and the smallest positive draw.
constexpr Extended kSmallestDraw = 0x1p-32L;

}  // namespace

Real uniformRandom() {
  // Unsigned words wrap modulo 2^32, as the generator requires.
  randSeed = randSeed * 134775813u + 1u;
  // The new state read as a signed word, shifted by 2^31 into 0..2^32 − 1,
  // over 2^32: a multiple of 2^-32, held exactly.
  const std::uint32_t shifted = randSeed + 0x80000000u;
  return static_cast<Extended>(shifted) * kSmallestDraw;
}

void seedFromClock() {
  // The high half of the state is the second and hundredth, the low half
  // the hour and minute.
  const TimeOfDay t = GetTime();
  randSeed = (static_cast<std::uint32_t>(t.seconds) * 256u + t.hundredths) * 65536u +
             (static_cast<std::uint32_t>(t.hours) * 256u + t.minutes);
}

void seedSourceStream(Real& /*sourceRate*/) { seedFromClock(); }

void seedDeviceStream(Real& /*deviceRate*/) { seedFromClock(); }

void erlangTime(Real& result, Real& lambda) {
  Real u1 = uniformRandom();
  Real u2 = uniformRandom();
  Real u3 = uniformRandom();
  // One state in 2^32 draws exactly 0, whose logarithm is -infinity; it is
  // taken as the smallest positive draw, 2^-32, so the interval stays finite
  // (at most 3 × 32 ln 2 / lambda) and the three draws are consumed as usual.
  if (u1 == 0.0L) u1 = kSmallestDraw;
  if (u2 == 0.0L) u2 = kSmallestDraw;
  if (u3 == 0.0L) u3 = kSmallestDraw;
  // A source of rate 0 never sends: its interval is the largest stored real.
  if (lambda == 0.0L) {
    result = kNever;
    return;
  }
  Real c = -1.0L / lambda;
  Real t = c * ((logl(u1) + logl(u2)) + logl(u3));
  result = t;
}

Real deterministicTime(Real& rate) {
  // A device of rate 0 never completes: the largest stored real.
  if (rate == 0.0L) return kNever;
  return 1.0L / rate;
}
