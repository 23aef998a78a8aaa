// The random variates: the generator's states and draws, seeding from the
// clock, Erlang intervals with their stored intermediate values, the draw of
// exactly 0, and the constant service time.
#include "sim/random_variates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/headless_backend.h"

namespace {

constexpr std::uint32_t kMultiplier = 134775813u;

// The state that precedes `state`: (s × 134775813 + 1) mod 2^32 = state
// solved for s with the inverse of the (odd) multiplier modulo 2^32.
std::uint32_t previousState(std::uint32_t state) {
  std::uint32_t inverse = kMultiplier;  // Newton's iteration doubles the correct low bits each step
  for (int i = 0; i < 5; ++i) inverse *= 2u - kMultiplier * inverse;
  return (state - 1u) * inverse;
}

const Extended kLargest = (2.0L - ldexpl(1.0L, -39)) * ldexpl(1.0L, 126);

TEST(UniformRandom, DrawsFromStateZero) {
  const struct {
    std::uint32_t state;
    std::uint32_t numerator;  // u = numerator / 2^32
    double decimal;
  } draws[] = {
      {1u, 2147483649u, 0.5000000002328306},
      {134775814u, 2282259462u, 0.5313799395225942},
      {3698175007u, 1550691359u, 0.3610484672244638},
  };
  randSeed = 0;
  for (const auto& d : draws) {
    SCOPED_TRACE(d.state);
    const Real u = uniformRandom();
    EXPECT_EQ(randSeed, d.state);
    EXPECT_EQ(u, ldexpl(d.numerator, -32));  // exact
    EXPECT_NEAR(u.value(), d.decimal, 5e-17);
  }
}

TEST(UniformRandom, StaysInTheUnitInterval) {
  // 2^31 draws exactly 0; the state just below it the largest draw.
  randSeed = previousState(0x80000000u);
  EXPECT_EQ(uniformRandom(), 0.0L);
  EXPECT_EQ(randSeed, 0x80000000u);
  randSeed = previousState(0x7FFFFFFFu);
  EXPECT_EQ(uniformRandom(), 1.0L - ldexpl(1.0L, -32));
}

TEST(SeedFromClock, PutsSecondsAndHundredthsHighHoursAndMinutesLow) {
  HeadlessBackend backend;
  Backend* previous = setBackend(&backend);
  const struct {
    TimeOfDay time;
    std::uint32_t seed;
  } cases[] = {
      {{12, 34, 56, 78}, 944639010u},
      {{0, 0, 0, 0}, 0u},
      {{23, 59, 59, 99}, 996349755u},  // (59 × 256 + 99) × 65536 + 23 × 256 + 59
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    backend.setTimeOfDay(c.time);
    Real rate = 5.0L;
    randSeed = 1;
    seedFromClock();
    EXPECT_EQ(randSeed, c.seed);
    randSeed = 1;
    seedSourceStream(rate);
    EXPECT_EQ(randSeed, c.seed);
    randSeed = 1;
    seedDeviceStream(rate);
    EXPECT_EQ(randSeed, c.seed);
    EXPECT_EQ(rate, 5.0L);  // the rate is not used
  }
  setBackend(previous);
}

TEST(SeedFromClock, TheSameReadingGivesTheSameSequence) {
  HeadlessBackend backend;
  Backend* previous = setBackend(&backend);
  backend.setTimeOfDay({9, 15, 30, 5});
  Real rate = 2.0L;
  Real first[4];
  Real second[4];
  seedSourceStream(rate);
  for (Real& t : first) erlangTime(t, rate);
  uniformRandom();  // the sequence carries on until the next reseeding
  seedSourceStream(rate);
  for (Real& t : second) erlangTime(t, rate);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(first[i], second[i]);
  setBackend(previous);
}

TEST(ErlangTime, FromStateZero) {
  const struct {
    Extended lambda;
    double about;
  } cases[] = {{1.0L, 2.34416825}, {100.0L, 0.0234416825}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.lambda));
    randSeed = 0;
    Real lambda = c.lambda;
    Real t;
    erlangTime(t, lambda);
    EXPECT_NEAR(t.value(), c.about, 5e-9 * c.about);
    EXPECT_EQ(randSeed, 3698175007u);  // three draws
  }
}

// t := c × ((ln u1 + ln u2) + ln u3) with c := −1 / λ stored first: for
// λ = 3 from state 2, the stored c gives another stored t than the
// extended quotient would.
TEST(ErlangTime, StoresTheFactorBeforeTheProduct) {
  randSeed = 2;
  const Real u1 = uniformRandom();
  const Real u2 = uniformRandom();
  const Real u3 = uniformRandom();
  const Extended logSum = (logl(u1) + logl(u2)) + logl(u3);
  const Real c = -1.0L / 3.0L;
  const Real expected = c * logSum;
  const Real unstoredFactor = (-1.0L / 3.0L) * logSum;
  ASSERT_NE(expected, unstoredFactor);  // the case tells the two apart

  randSeed = 2;
  Real lambda = 3.0L;
  Real t;
  erlangTime(t, lambda);
  EXPECT_EQ(t, expected);
}

// A draw of exactly 0 counts as the smallest positive draw, 2^-32: the
// interval stays finite and the stream moves on by three draws as always.
TEST(ErlangTime, ADrawOfZeroCountsAsTheSmallestDraw) {
  const std::uint32_t zeroState = 0x80000000u;  // the state that draws 0
  const struct {
    const char* what;
    std::uint32_t start;
    int zeroAt;  // 1..3
  } cases[] = {
      {"u1 is 0", previousState(zeroState), 1},
      {"u2 is 0", previousState(previousState(zeroState)), 2},
      {"u3 is 0", previousState(previousState(previousState(zeroState))), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    randSeed = c.start;
    Real u[4];
    for (int i = 1; i <= 3; ++i) u[i] = uniformRandom();
    ASSERT_EQ(u[c.zeroAt], 0.0L);
    const std::uint32_t after = randSeed;
    u[c.zeroAt] = ldexpl(1.0L, -32);
    const Real expected = -1.0L * ((logl(u[1]) + logl(u[2])) + logl(u[3]));

    randSeed = c.start;
    Real lambda = 1.0L;
    Real t;
    erlangTime(t, lambda);
    EXPECT_TRUE(std::isfinite(t.value()));
    EXPECT_EQ(t, expected);
    EXPECT_GT(t, 32 * logl(2.0L));  // the zero phase alone is 32 ln 2
    EXPECT_EQ(randSeed, after);
  }
}

// The Erlang time as defined, evaluated the plain way: c := −1 / λ stored,
// then t := c × ((ln u1 + ln u2) + ln u3) in extended precision, stored.
Real definedErlangTime(Real lambda) {
  Real u[3];
  for (Real& draw : u) {
    draw = uniformRandom();
    if (draw == 0.0L) draw = ldexpl(1.0L, -32);  // the smallest draw in place of 0
  }
  const Real c = -1.0L / lambda;
  return c * ((logl(u[0]) + logl(u[1])) + logl(u[2]));
}

// erlangTime takes a shortcut where it can prove the same stored result and
// evaluates the definition elsewhere (about one time in a hundred, so a long
// stream passes both ways many times); the remembered factors c must stay
// right when the rates change, more of them than it remembers included.
TEST(ErlangTime, EqualsTheDefinitionBitForBit) {
  const Extended rates[] = {1.0L, 3.0L, 100.0L, 101.0L, 92.0L, 0.37L, 1e-20L, 4e33L, 7.1234567L};
  for (const Extended rate : rates) {
    SCOPED_TRACE(static_cast<double>(rate));
    Real lambda = rate;
    const std::uint32_t start = 944639010u;
    randSeed = start;
    for (int i = 0; i < 100000; ++i) {
      const std::uint32_t before = randSeed;
      const Real expected = definedErlangTime(lambda);
      const std::uint32_t after = randSeed;
      randSeed = before;
      Real t;
      erlangTime(t, lambda);
      ASSERT_EQ(t.value(), expected.value()) << "draw " << i;
      ASSERT_EQ(randSeed, after);
    }
  }
  // Six rates in turn, two more than the factors remembered.
  randSeed = 7;
  for (int i = 0; i < 60000; ++i) {
    Real lambda = rates[i % 6];
    const std::uint32_t before = randSeed;
    const Real expected = definedErlangTime(lambda);
    randSeed = before;
    Real t;
    erlangTime(t, lambda);
    ASSERT_EQ(t.value(), expected.value()) << "draw " << i;
  }
}

// The shortcut's proof takes the double logarithm to be within 2 units in
// its last place; the library's is within one on the products it is given.
TEST(ErlangTime, TheDoubleLogarithmIsWithinOneUnit) {
  randSeed = 12345;
  double worst = 0;
  for (int i = 0; i < 1000000; ++i) {
    const Extended product = (static_cast<Extended>(uniformRandom()) * uniformRandom()) * uniformRandom();
    const double p = static_cast<double>(product);
    if (p == 0.0) continue;
    const double logarithm = std::log(p);
    const double unit = std::ldexp(1.0, std::ilogb(logarithm) - 52);
    worst = std::max(worst, static_cast<double>(fabsl(logarithm - logl(p))) / unit);
  }
  EXPECT_LT(worst, 1.0);
}

TEST(ErlangTime, HasTheMeanAndVarianceOfThreePhases) {
  randSeed = 12345;
  Real lambda = 2.0L;
  const int count = 200000;
  Extended sum = 0;
  Extended squares = 0;
  for (int i = 0; i < count; ++i) {
    Real t;
    erlangTime(t, lambda);
    ASSERT_GT(t, 0.0L);
    sum += t;
    squares += t * t;
  }
  const Extended mean = sum / count;
  const Extended variance = squares / count - mean * mean;
  EXPECT_NEAR(static_cast<double>(mean), 1.5, 0.01);       // 3 / λ
  EXPECT_NEAR(static_cast<double>(variance), 0.75, 0.02);  // 3 / λ²
}

TEST(DeterministicTime, IsTheStoredReciprocal) {
  Real rate = 20.0L;
  const Real t = deterministicTime(rate);
  EXPECT_EQ(t, Real(0.05L));
  EXPECT_NE(static_cast<Extended>(t), 1.0L / 20);  // stored, not extended
  EXPECT_EQ(rate, 20.0L);
  // Reciprocals are remembered: changing rates, more than are remembered,
  // still give each its own.
  const Extended rates[] = {20.0L, 40.0L, 3.0L, 7.0L, 100.0L, 1234.5L};
  for (int round = 0; round < 3; ++round) {
    for (const Extended r : rates) {
      Real device = r;
      EXPECT_EQ(deterministicTime(device), Real(1.0L / device)) << static_cast<double>(r);
    }
  }
}

// A rate of 0 means the event never comes: the largest stored real. The
// engine never asks for it; the variates must still not end the program.
TEST(RateZero, GivesTheLargestStoredReal) {
  Real zero = 0.0L;
  EXPECT_EQ(deterministicTime(zero), kLargest);
  randSeed = 0;
  Real t;
  erlangTime(t, zero);
  EXPECT_EQ(t, kLargest);
  EXPECT_EQ(randSeed, 3698175007u);  // the draws are taken all the same
}

}  // namespace
