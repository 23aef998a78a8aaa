// The comparison chart of a study's report: for one parameter the study
// varies, one line per value of it, each the mean P (or M) over the three
// sources and over every scenario with that value, against the device
// rate: how the measure moves with the parameter, the others averaged out.
// Drawn onto any cairo surface, as the report's own charts are.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

struct ComparisonPoint {
  double rate;
  double value;
};

struct ComparisonLine {
  std::string label;                    // "capacity 4"
  std::vector<ComparisonPoint> points;  // ascending rates
};

struct ComparisonChart {
  std::string title;  // "P by capacity"
  std::string axis;   // the vertical axis's title
  std::vector<ComparisonLine> lines;
};

// Draws the chart into (0, 0)–(kChartWidth, kChartHeight) of `cr`, white
// background included; the lines take eight colours and four markers in turn.
void drawComparisonChart(cairo_t* cr, const ComparisonChart& chart);
// The chart as an SVG document.
void renderComparisonSvg(const ComparisonChart& chart, std::string& svg);
