// Round tick values for the axes of the report charts: steps of 1, 2 or 5
// times a power of ten, whatever the range (tiny, huge, a single value, or
// given high end first), and the text of each tick label.
#pragma once

#include <string>
#include <vector>

struct AxisTicks {
  double lo = 0;              // the axis runs from lo to hi, lo < hi
  double hi = 1;
  int stepMantissa = 1;       // the step is stepMantissa × 10^stepExponent,
  int stepExponent = 0;       //   stepMantissa 1, 2 or 5
  std::vector<double> values; // ascending, every one a whole multiple of the step inside [lo, hi]
  bool scientific = false;    // labels as 1.5e30 rather than 1500000...
  bool logarithmic = false;   // a log axis: lo and hi and every tick a power of ten
};

// Widens [a, b] (either order) into an axis range lo < hi: a single value
// (or a range too narrow for a double to tell its ends apart) gets room on
// both sides, an empty or non-finite one becomes 0..1.
void axisRange(double a, double b, double& lo, double& hi);

// The finest round step that puts at most maxCount ticks into the axis
// range of [a, b], and those ticks. There are always at least 2: with a
// maxCount below 5 a range can need a tick or two more than asked for.
void chooseTicks(double a, double b, int maxCount, AxisTicks& ticks);

// A logarithmic axis over the positive [a, b]: from the power of ten at or
// below the smaller to the one at or above the larger (at least one decade),
// a tick at every power of ten, or at every second, fifth, tenth ... (the
// exponents that are multiples of that step) when there would be more than
// maxCount; stepExponent holds the step in decades.
void chooseLogTicks(double a, double b, int maxCount, AxisTicks& ticks);
// Whether values from `low` to `high` (both positive) span more than two
// decades, so that a linear axis would flatten the smaller ones onto zero.
bool spansDecades(double low, double high);
// Where `value` lies along the axis, 0 at lo and 1 at hi (on a log axis, by
// its logarithm; a value of 0 or below lies at -infinity).
double axisFraction(const AxisTicks& ticks, double value);

// The value of the tick that is `multiple` steps from zero.
double tickValue(const AxisTicks& ticks, long long multiple);

// The label of a tick: as many decimals as the step needs, no more; in
// the form 2.5e-7 when the axis values are very large or very small; on a
// log axis 1, 10 and 10 with a superscript exponent (10⁻⁴).
std::string tickLabel(const AxisTicks& ticks, double value);
