// The distributions' parameters, moments, samplers and phases.
#include "textbook/distributions.h"

namespace {

// The chance of the first branch of the balanced-means hyperexponential.
double firstBranchShare(double cv) {
  const double c2 = cv * cv;
  // cv = 1 gives 0.5, equal branches; cv² = 3 gives 0.5 × (1 + √0.5), about 0.854. Below cv = 1
  // the root would be of a negative number.
  return 0.5 * (1.0 + std::sqrt((c2 - 1.0) / (c2 + 1.0)));
}

}  // namespace

// Boost.Random's unit_exponential_distribution from its first point on: a
// point of the base layer (0) beyond its rectangle lies in the tail, which
// is the whole density shifted by the rectangle's width; a point of another
// layer beyond its rectangle is kept if it lies under the density (the
// layer's wedge); otherwise a new point is drawn.
double exponentialOutsideRectangle(int layer, double x, TextbookRandom& random) {
  const double* width = boost::random::detail::exponential_table<double>::table_x;
  const double* height = boost::random::detail::exponential_table<double>::table_y;
  double shift = 0;
  for (;;) {
    if (layer == 0) {
      // The exponential has no memory, so beyond the rectangle the draw starts afresh with this
      // width added; repeated visits to the tail add up in shift.
      shift += width[1];
    } else {
      // A fresh word gives the height, independent of x, uniform between the layer's lower and
      // upper edges.
      const double y01 = static_cast<double>(nextRandomWord(random) >> 11) * 0x1.0p-53;
      const double y = height[layer] + y01 * (height[layer + 1] - height[layer]);
      // A rejected point falls through to a new draw with shift kept, since only the part beyond
      // it is being redrawn.
      if (y < std::exp(-x)) return shift + x;
    }
    const std::uint64_t word = nextRandomWord(random);
    // The layer takes bits 0 to 7 and the position bits 11 to 63, so the two share no bits.
    layer = static_cast<int>(word & 0xff);
    x = static_cast<double>(word >> 11) * 0x1.0p-53 * width[layer];
    if (x < width[layer + 1]) return shift + x;
  }
}

Distribution exponentialDistribution(double mean) { return {DistributionKind::exponential, mean, 1, 1.0, 0, 0}; }
Distribution erlangDistribution(int phases, double mean) {
  // The coefficient of variation follows from the phases: 4 phases give 0.5.
  return {DistributionKind::erlang, mean, phases, 1.0 / std::sqrt(static_cast<double>(phases)), 0, 0};
}
Distribution hyperexponentialDistribution(double mean, double cv) {
  return {DistributionKind::hyperexponential, mean, 1, cv, 0, 0};
}
Distribution constantDistribution(double value) { return {DistributionKind::constant, value, 1, 0.0, 0, 0}; }
Distribution uniformDistribution(double low, double high) {
  const double mean = 0.5 * (low + high);
  // The standard deviation over the mean: on [0, 2] it is 2 / √12 / 1, about 0.577.
  return {DistributionKind::uniform, mean, 1, (high - low) / std::sqrt(12.0) / mean, low, high};
}

double distributionVariance(const Distribution& d) {
  switch (d.kind) {
    case DistributionKind::exponential:
      return d.mean * d.mean;
    case DistributionKind::erlang:
      return d.mean * d.mean / d.phases;
    case DistributionKind::hyperexponential:
      return d.cv * d.cv * d.mean * d.mean;
    case DistributionKind::constant:
      return 0.0;
    case DistributionKind::uniform:
      return (d.high - d.low) * (d.high - d.low) / 12.0;
  }
  return 0.0;
}

Distribution scaledDistribution(const Distribution& d, double factor) {
  // Kind, phases and cv carry over unchanged because none of them depends on the time unit.
  Distribution scaled = d;
  scaled.mean = d.mean * factor;
  scaled.low = d.low * factor;
  scaled.high = d.high * factor;
  return scaled;
}

bool isPhaseType(const Distribution& d) {
  return d.kind == DistributionKind::exponential || d.kind == DistributionKind::erlang ||
         d.kind == DistributionKind::hyperexponential;
}

const char* distributionName(DistributionKind kind) {
  switch (kind) {
    case DistributionKind::exponential:
      return "exponential";
    case DistributionKind::erlang:
      return "erlang";
    case DistributionKind::hyperexponential:
      return "hyperexponential";
    case DistributionKind::constant:
      return "constant";
    case DistributionKind::uniform:
      return "uniform";
  }
  return "";
}

Sampler samplerOf(const Distribution& d) {
  // Scale starts as the mean, which is what exponential and constant draws use; the cases below
  // replace it or fill the other fields.
  Sampler s{d.kind, d.phases, d.mean, 0, 0, 0, 0};
  switch (d.kind) {
    case DistributionKind::erlang:
      s.scale = d.mean / d.phases;
      break;
    case DistributionKind::hyperexponential:
      s.firstShare = firstBranchShare(d.cv);
      // Each branch contributes half the mean: with mean 1 and cv² = 3 the branch means are about
      // 0.586 and 3.414, taken with chances 0.854 and 0.146.
      s.firstMean = d.mean / (2.0 * s.firstShare);
      s.secondMean = d.mean / (2.0 * (1.0 - s.firstShare));
      break;
    case DistributionKind::uniform:
      s.scale = d.low;
      s.spread = d.high - d.low;
      break;
    default:
      break;
  }
  return s;
}

PhaseDescription distributionPhases(const Distribution& d) {
  PhaseDescription p;
  switch (d.kind) {
    case DistributionKind::erlang: {
      const double rate = d.phases / d.mean;
      p.start.assign(d.phases, 0.0);
      p.start[0] = 1.0;
      p.advance.assign(d.phases, rate);
      p.finish.assign(d.phases, 0.0);
      // The last phase has nowhere to advance to and is the only one that finishes. With one phase
      // this leaves a plain exponential of rate 1 / mean.
      p.advance.back() = 0.0;
      p.finish.back() = rate;
      break;
    }
    case DistributionKind::hyperexponential: {
      const double share = firstBranchShare(d.cv);
      // At cv = 1 both branches would have rate 1 / mean, so a single phase describes the same
      // distribution with fewer states.
      if (share >= 1.0 || d.cv == 1.0) {
        p.start = {1.0};
        p.advance = {0.0};
        p.finish = {1.0 / d.mean};
        break;
      }
      p.start = {share, 1.0 - share};
      p.advance = {0.0, 0.0};
      // These are the reciprocals of samplerOf's branch means, so the phases and the sampler
      // describe one distribution; the two must change together.
      p.finish = {2.0 * share / d.mean, 2.0 * (1.0 - share) / d.mean};
      break;
    }
    default:
      // Meant for the exponential: isPhaseType has to be checked beforehand, as other kinds
      // reaching this case would get an exponential of the same mean.
      p.start = {1.0};
      p.advance = {0.0};
      p.finish = {1.0 / d.mean};
      break;
  }
  return p;
}
