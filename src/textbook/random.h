// The generator of the textbook engine: xoshiro256++ (256 bits of state,
// period 2^256 - 1, 64-bit output), seeded from one 64-bit seed through
// SplitMix64, the seeding its authors give for it. It is small, fast (a few
// shifts, rotations and one addition per number) and passes the usual
// statistical batteries, where the program's own 32-bit generator, with its
// period of 2^32, would repeat within one long realization.
//
// Uniforms lie in (0, 1]: 53 random bits, never 0, so a logarithm always
// exists. An Erlang interval of `shape` phases is -ln(u1 ... un) / rate,
// one logarithm per interval.
#pragma once

#include <cmath>
#include <cstdint>

struct TextbookRandom {
  std::uint64_t state[4];
};

// The next output of SplitMix64 over `x`, which it advances.
inline std::uint64_t splitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The four state words are the first four SplitMix64 outputs from `seed`;
// they are never all 0, which is the one state the generator must not have.
void seedTextbookRandom(std::uint64_t seed, TextbookRandom& random);

inline std::uint64_t nextRandomWord(TextbookRandom& random) {
  std::uint64_t* s = random.state;
  const auto rotl = [](std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
  const std::uint64_t result = rotl(s[0] + s[3], 23) + s[0];
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 45);
  return result;
}

// A uniform in (0, 1]: the top 53 bits plus one, times 2^-53.
inline double nextUniform(TextbookRandom& random) {
  return static_cast<double>((nextRandomWord(random) >> 11) + 1) * 0x1.0p-53;
}

// An Erlang interval of `shape` exponential phases of rate 1 / meanPhase
// each (mean shape * meanPhase). The product of the uniforms is taken in
// groups of 16, whose product (at least 2^-848) cannot underflow.
inline double erlangInterval(int shape, double meanPhase, TextbookRandom& random) {
  double logSum = 0.0;
  int left = shape;
  while (left > 0) {
    const int group = left < 16 ? left : 16;
    double product = nextUniform(random);
    for (int i = 1; i < group; ++i) product *= nextUniform(random);
    logSum += std::log(product);
    left -= group;
  }
  return -logSum * meanPhase;
}
