// Round axis ticks. The step is the smallest of 1, 2, 5 × 10^n that keeps
// the ticks within the count asked for; each tick is computed from its
// whole multiple of the step (k × m / 10^-n for negative n), never by
// adding steps up, so 0.3 is 3 / 10 and not 0.1 + 0.1 + 0.1.
#include "batch/report/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double powerOfTen(int exponent) { return std::pow(10.0, exponent); }

// The number of steps from zero of the ticks that lie inside [lo, hi].
void multiplesInside(const AxisTicks& ticks, long long& first, long long& last) {
  const double step = ticks.stepMantissa * powerOfTen(ticks.stepExponent);
  first = static_cast<long long>(std::ceil(ticks.lo / step));
  last = static_cast<long long>(std::floor(ticks.hi / step));
  // The quotients are rounded; settle each end on the computed values.
  while (tickValue(ticks, first) < ticks.lo) ++first;
  while (tickValue(ticks, first - 1) >= ticks.lo) --first;
  while (tickValue(ticks, last) > ticks.hi) --last;
  while (tickValue(ticks, last + 1) <= ticks.hi) ++last;
}

}  // namespace

void axisRange(double a, double b, double& lo, double& hi) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    lo = 0;
    hi = 1;
    return;
  }
  lo = std::min(a, b);
  hi = std::max(a, b);
  const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
  // Stored reals carry 40 bits (about 12 digits); ends closer than that are
  // one value.
  if (hi - lo <= magnitude * 1e-11) {
    const double centre = (lo + hi) / 2;
    const double room = centre == 0 ? 1.0 : std::fabs(centre) * 0.1;
    lo = centre - room;
    hi = centre + room;
  }
}

double tickValue(const AxisTicks& ticks, long long multiple) {
  const double units = static_cast<double>(multiple) * ticks.stepMantissa;
  return ticks.stepExponent >= 0 ? units * powerOfTen(ticks.stepExponent)
                                 : units / powerOfTen(-ticks.stepExponent);
}

void chooseTicks(double a, double b, int maxCount, AxisTicks& ticks) {
  ticks = AxisTicks{};
  axisRange(a, b, ticks.lo, ticks.hi);
  maxCount = std::max(maxCount, 2);
  const double span = ticks.hi - ticks.lo;
  // Start a little below the step that would give maxCount ticks, then go up.
  int exponent = static_cast<int>(std::floor(std::log10(span / maxCount))) - 1;
  static constexpr int kMantissas[3] = {1, 2, 5};
  long long first = 0;
  long long last = 0;
  int finerMantissa = 0;
  int finerExponent = 0;
  for (bool found = false; !found; ++exponent) {
    for (const int mantissa : kMantissas) {
      ticks.stepMantissa = mantissa;
      ticks.stepExponent = exponent;
      multiplesInside(ticks, first, last);
      if (last - first + 1 <= maxCount) {
        found = true;
        break;
      }
      finerMantissa = mantissa;
      finerExponent = exponent;
    }
  }
  // A step that leaves a single tick says nothing about the scale: then the
  // finer step it replaced, a tick or two over the count.
  if (last - first + 1 < 2 && finerMantissa != 0) {
    ticks.stepMantissa = finerMantissa;
    ticks.stepExponent = finerExponent;
    multiplesInside(ticks, first, last);
  }
  for (long long k = first; k <= last; ++k) ticks.values.push_back(tickValue(ticks, k));
  const double magnitude = std::max(std::fabs(ticks.lo), std::fabs(ticks.hi));
  ticks.scientific = magnitude >= 1e6 || magnitude < 1e-3;
}

void chooseLogTicks(double a, double b, int maxCount, AxisTicks& ticks) {
  ticks = AxisTicks{};
  ticks.logarithmic = true;
  const double low = std::min(a, b), high = std::max(a, b);
  int bottom = low > 0 && std::isfinite(low) ? static_cast<int>(std::floor(std::log10(low) + 1e-12)) : -1;
  int top = high > 0 && std::isfinite(high) ? static_cast<int>(std::ceil(std::log10(high) - 1e-12)) : 0;
  bottom = std::clamp(bottom, -300, 300);
  top = std::clamp(top, bottom + 1, 300);
  ticks.lo = powerOfTen(bottom);
  ticks.hi = powerOfTen(top);
  // A tick every 1, 2, 5, 10, 20 ... decades, at the exponents that are
  // whole multiples of that step.
  maxCount = std::max(maxCount, 2);
  const auto ticksOf = [&](int step) {
    const int first = static_cast<int>(std::ceil(static_cast<double>(bottom) / step)) * step;
    const int last = static_cast<int>(std::floor(static_cast<double>(top) / step)) * step;
    return (last - first) / step + 1;
  };
  static constexpr int kDecadeSteps[] = {1, 2, 5, 10, 20, 50, 100, 200};
  for (const int step : kDecadeSteps) {
    ticks.stepExponent = step;
    if (ticksOf(step) <= maxCount) break;
  }
  const int step = ticks.stepExponent;
  for (int e = static_cast<int>(std::ceil(static_cast<double>(bottom) / step)) * step; e <= top; e += step) {
    ticks.values.push_back(powerOfTen(e));
  }
  ticks.scientific = true;
}

bool spansDecades(double low, double high) { return low > 0 && high / low > 100; }

double axisFraction(const AxisTicks& ticks, double value) {
  if (!ticks.logarithmic) return (value - ticks.lo) / (ticks.hi - ticks.lo);
  if (!(value > 0)) return -INFINITY;
  return (std::log10(value) - std::log10(ticks.lo)) / (std::log10(ticks.hi) - std::log10(ticks.lo));
}

std::string tickLabel(const AxisTicks& ticks, double value) {
  if (ticks.logarithmic) {
    const int exponent = static_cast<int>(std::lround(std::log10(value)));
    if (exponent == 0) return "1";
    if (exponent == 1) return "10";
    static const char* const kSuperscripts[10] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string label = exponent < 0 ? "10⁻" : "10";
    for (const char digit : std::to_string(std::abs(exponent))) label += kSuperscripts[digit - '0'];
    return label;
  }
  if (value == 0) return "0";
  char text[64];
  if (!ticks.scientific) {
    std::snprintf(text, sizeof text, "%.*f", std::max(0, -ticks.stepExponent), value);
    return text;
  }
  // d.ddd e±x with the digits down to the step's place.
  const int valueExponent = static_cast<int>(std::floor(std::log10(std::fabs(value)) + 1e-9));
  std::snprintf(text, sizeof text, "%.*e", std::max(0, valueExponent - ticks.stepExponent), value);
  std::string label = text;
  const std::size_t e = label.find('e');
  std::string exponentText = label.substr(e + 1);
  const bool negative = exponentText[0] == '-';
  exponentText.erase(0, 1);  // the sign
  exponentText.erase(0, std::min(exponentText.find_first_not_of('0'), exponentText.size() - 1));
  return label.substr(0, e) + "e" + (negative ? "-" : "") + exponentText;
}
