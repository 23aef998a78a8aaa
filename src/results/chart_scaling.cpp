// The geometry of the six result charts: the column of every sweep step,
// the row of every P and M point, the two vertical scales and the largest M
// of source 1. Row 460 is the baseline where 0 lies; step 1 stands on
// column 55 and a whole range of device rates spans 505 columns; P = 1 lies
// 400 rows above the baseline and the largest M of source 1 about 310.
//
// Every integer of the geometry is a signed 16-bit field, so every result
// is held within -32768..32767. Where a quotient cannot be formed or a
// result does not fit, the computation still completes:
// - rateTo equal to rateFrom: the steps that were run (two when rounding
//   made the rate tests disagree) are spread over the 505 columns, so
//   stepWidth = Round(505 / (count - 1)), and 505 for a single step.
// - maxM equal to 0 (every M of source 1 is 0): mScale = 0, as for any maxM
//   of 620 or more, so every M point lies on the baseline.
// - A rounded scale, step width or point row beyond the 16-bit range is
//   limited to its nearest end (32767 or -32768): a very narrow rate range,
//   a maxM below about 0.0095, or a point far outside the screen. Columns
//   and rows are worked out in a wider integer and limited the same way.
#include "results/chart_scaling.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kBaseline = 460;    // row of P = 0 and of M = 0
constexpr int kFirstColumn = 55;  // column of step 1
constexpr Extended kRangeWidth = 505;  // columns from the first device rate to the last
constexpr Extended kMHeight = 310;     // rows from the baseline to the largest M of source 1
constexpr std::int16_t kPScale = 400;  // rows per unit of P: P = 1 on row 60

std::int16_t limit16(std::int64_t n) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(n, INT16_MIN, INT16_MAX));
}

// Rounds to the nearest integer, ties to even. Magnitudes far beyond any
// pixel position are limited before rounding (2^40 keeps every 16-bit
// result exact); a NaN, which no stored real holds, gives 0.
std::int64_t roundWide(Extended x) {
  constexpr Extended kFar = 1099511627776.0L;  // 2^40
  if (x != x) return 0;
  return roundHalfEven(std::clamp(x, -kFar, kFar));
}

std::int16_t round16(Extended x) { return limit16(roundWide(x)); }

}  // namespace

void computeChartScaling(ModelParams params, ResultsTable& table) {
  const int count = std::clamp<int>(table.count, 0, maxSteps);

  // Difference, quotient, product: in this order, in extended precision.
  const Extended range = params.rateTo - params.rateFrom;
  if (range != 0) {
    table.stepWidth = round16(kRangeWidth / range * params.rateStep);
  } else {
    table.stepWidth = round16(kRangeWidth / std::max(1, count - 1));
  }

  // Source 1 alone sets the M scale; a later equal value changes nothing.
  table.maxM = table.M[1][1];
  for (int i = 2; i <= count; ++i) {
    if (table.M[i][1] > table.maxM) table.maxM = table.M[i][1];
  }
  table.mScale = table.maxM != 0 ? round16(kMHeight / table.maxM) : 0;
  table.pScale = kPScale;

  for (int i = 1; i <= count; ++i) {
    table.stepX[i] = limit16(kFirstColumn + std::int64_t{i - 1} * table.stepWidth);
    for (int k = 1; k <= 3; ++k) {
      // The integer scale taken as a real, times the stored value.
      table.pY[i][k] = limit16(kBaseline - roundWide(static_cast<Extended>(table.pScale) * table.P[i][k]));
      table.mY[i][k] = limit16(kBaseline - roundWide(static_cast<Extended>(table.mScale) * table.M[i][k]));
    }
  }
}
