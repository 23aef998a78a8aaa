// The axes' mapping of a report chart: linear in the device rate, with the
// sources' markers set a little apart; linear or logarithmic in the value.
#include "batch/report/chart_layout.h"

#include <algorithm>

double chartRateX(const ChartLayout& layout, double rate) {
  const double t = (rate - layout.x.lo) / (layout.x.hi - layout.x.lo);
  return layout.plotLeft + t * (layout.plotRight - layout.plotLeft);
}

double chartX(const ChartLayout& layout, double rate, int source) {
  return chartRateX(layout, rate) + (source - layout.centreSource) * layout.dodge;
}

double chartY(const ChartLayout& layout, double value) {
  // On a log axis values far below (0) stay just beyond the plot area,
  // which clips them, so every coordinate is finite.
  const double fraction = axisFraction(layout.y, value);
  const double t = layout.y.logarithmic ? std::clamp(fraction, -0.1, 1.1) : fraction;
  return layout.plotBottom - t * (layout.plotBottom - layout.plotTop);
}
