// Where a report chart's plot area lies and how its axes map device rates
// and values to drawing positions: shared by the chart and what is drawn
// over it (the guides of a design question).
#pragma once

#include "batch/report/ticks.h"

// The quantity a chart shows: the refusal probability or the mean wait.
enum class ReportQuantity { P, M };

struct ChartLayout {
  double plotLeft, plotTop, plotRight, plotBottom;
  AxisTicks x;  // device rate
  AxisTicks y;  // P or M
  double dodge; // horizontal offset between the sources' markers at one rate
  double centreSource = 2;  // the source drawn at the rate itself, (sources + 1) / 2: the others about it
};

// The drawing position of a device rate, and of a value of source k there.
double chartRateX(const ChartLayout& layout, double rate);
double chartX(const ChartLayout& layout, double rate, int source);
double chartY(const ChartLayout& layout, double value);
