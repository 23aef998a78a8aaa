// The distributions of the variants' arrival intervals and service times,
// each given by its mean and its shape parameters:
//
//   exponential        mean m                 variance m^2
//   erlang             mean m, k phases       variance m^2 / k
//                      (k exponential phases of rate k / m each)
//   hyperexponential   mean m, cv c >= 1      variance (c m)^2
//                      (two exponential branches with balanced means: branch
//                      i is taken with chance p_i and has rate 2 p_i / m,
//                      p_1 = (1 + sqrt((c^2 - 1) / (c^2 + 1))) / 2; c = 1 is
//                      the exponential)
//   constant           the value m            variance 0
//   uniform            on [a, b], 0 <= a <= b mean (a + b) / 2, variance (b - a)^2 / 12
//
// The first three are phase-type: a finite set of exponential phases, which
// the exact solution of a variant tracks (distributionPhases); constant and
// uniform intervals have no such description.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <boost/random/exponential_distribution.hpp>

#include "textbook/random.h"

enum class DistributionKind : std::uint8_t { exponential, erlang, hyperexponential, constant, uniform };

struct Distribution {
  DistributionKind kind;
  double mean;   // above 0
  int phases;    // erlang: k, 1 to kMaxErlangPhases; 1 otherwise
  double cv;     // hyperexponential: coefficient of variation, at least 1
  double low;    // uniform: a and b
  double high;
};

constexpr int kMaxErlangPhases = 1000;

Distribution exponentialDistribution(double mean);
Distribution erlangDistribution(int phases, double mean);
Distribution hyperexponentialDistribution(double mean, double cv);
Distribution constantDistribution(double value);
Distribution uniformDistribution(double low, double high);

double distributionVariance(const Distribution& d);
// The same shape with the mean multiplied by `factor` (a uniform's ends
// both scale).
Distribution scaledDistribution(const Distribution& d, double factor);
bool isPhaseType(const Distribution& d);
// The name the model file gives the kind: "exponential", "erlang", ...
const char* distributionName(DistributionKind kind);

// What drawing from a distribution needs, worked out once.
struct Sampler {
  DistributionKind kind;
  int phases;
  double scale;       // exponential, constant: the mean; erlang: the mean of a phase; uniform: a
  double spread;      // uniform: b - a
  double firstShare;  // hyperexponential: the chance of branch 1
  double firstMean;   // hyperexponential: the branch means
  double secondMean;
};

Sampler samplerOf(const Distribution& d);

// A unit exponential by the ziggurat (Marsaglia and Tsang) on Boost.Random's
// 256 layers of the exponential density, drawn as Boost.Random draws it but
// from one word: its low 8 bits pick the layer, its top 53 the point in it.
// Almost always (98.9%) the point lies inside the layer's rectangle and the
// draw is that word, a table look-up and a multiplication; the rest
// (the wedges and the tail) is exponentialOutsideRectangle.
double exponentialOutsideRectangle(int layer, double x, TextbookRandom& random);

inline double unitExponential(TextbookRandom& random) {
  const double* width = boost::random::detail::exponential_table<double>::table_x;
  const std::uint64_t word = nextRandomWord(random);
  const int layer = static_cast<int>(word & 0xff);
  const double x = static_cast<double>(word >> 11) * 0x1.0p-53 * width[layer];
  if (x < width[layer + 1]) [[likely]] return x;
  return exponentialOutsideRectangle(layer, x, random);
}

// Up to this many phases an Erlang draw is the sum of its phases' ziggurat
// exponentials (a word and a table look-up each, no logarithm); above it,
// the textbook engine's Erlang interval (the product of the phases'
// uniforms, one logarithm per 16 phases) costs less.
constexpr int kZigguratErlangPhases = 8;

// One draw. Exponential and hyperexponential draws take the ziggurat (the
// hyperexponential one uniform for the branch first); Erlang draws as
// kZigguratErlangPhases says.
inline double drawSample(const Sampler& s, TextbookRandom& random) {
  switch (s.kind) {
    case DistributionKind::exponential:
      return unitExponential(random) * s.scale;
    case DistributionKind::erlang: {
      if (s.phases > kZigguratErlangPhases) return erlangInterval(s.phases, s.scale, random);
      double sum = unitExponential(random);
      for (int i = 1; i < s.phases; ++i) sum += unitExponential(random);
      return sum * s.scale;
    }
    case DistributionKind::hyperexponential: {
      const double mean = nextUniform(random) <= s.firstShare ? s.firstMean : s.secondMean;
      return unitExponential(random) * mean;
    }
    case DistributionKind::constant:
      return s.scale;
    case DistributionKind::uniform:
      return s.scale + s.spread * (1.0 - nextUniform(random));  // 1 - u lies in [0, 1)
  }
  return s.scale;
}

// A phase-type distribution: it starts in phase i with chance start[i];
// phase i moves on to phase i + 1 at rate advance[i] and ends at rate
// finish[i].
struct PhaseDescription {
  std::vector<double> start;
  std::vector<double> advance;
  std::vector<double> finish;
  int count() const { return static_cast<int>(start.size()); }
};

// The phases of a phase-type distribution (isPhaseType must hold).
PhaseDescription distributionPhases(const Distribution& d);
