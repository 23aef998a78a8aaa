// The report charts: P or M of each source (the program's three, or a model
// file's 1 to 16) against the device rate,
// drawn by one routine onto any cairo surface, so the SVG of the page, the
// pages of the PDF and the PNG files show the same drawing. Simulated
// points are markers with their bars, capped points hollow, exact values a
// line; the axes carry round ticks; a legend names the sources and what the
// markers, bars and lines mean.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "batch/report/chart_layout.h"
#include "batch/report/report_data.h"
#include "batch/report/ticks.h"

// The chart's own size in drawing units (pixels of a PNG at scale 1,
// points of an SVG or PDF); a surface of another size scales it.
constexpr double kChartWidth = 720;
constexpr double kChartHeight = 440;

// The frame a chart is drawn in: its size in drawing units, whether it
// carries its titles (a figure in a paper has its caption instead), and
// whether the legend stands beside the plot (the page) or below it (a
// figure, too narrow for a legend beside).
struct ChartFrame {
  double width, height;
  bool titled;
  bool legendBelow;
};
constexpr ChartFrame kPageChart = {kChartWidth, kChartHeight, true, false};

// A figure one column of a paper wide: 3.5 in (252 pt), the chart drawn in
// 400 units at 252/400 of their size, so its labels are about 7 pt.
constexpr double kFigureWidth = 400;
constexpr double kFigurePoints = 252;
// The figure's frame, as tall as its legend needs; `cr` only measures text.
ChartFrame figureFrame(cairo_t* cr, const ReportData& data, ReportQuantity quantity);

// Where everything lies, in drawing units: the plot area and its two axes.

// The source colours as 0xRRGGBB, for sources 1, 2, 3, … (eight, in turn).
unsigned sourceColour(int source);

// The legend, top to bottom: the sources, then what a hollow
// marker, a bar and a line mean, each only when the chart shows one.
struct LegendEntry {
  enum Kind { sourceEntry, cappedEntry, barEntry, noIntervalEntry, boundEntry, exactEntry } kind;
  int source;        // for a source entry, 1..ReportData::sources
  std::string text;
};
void chartLegend(const ReportData& data, ReportQuantity quantity, std::vector<LegendEntry>& entries);
constexpr const char* kNoIntervalLegend = "hollow grey: no interval, an estimate without a 95% interval";
constexpr const char* kBoundLegend = "arrow down: upper bound of a P with no refusal (95%, about 3 / requests)";

// Lays out the chart of `quantity`; `cr` only measures text.
void layoutReportChart(cairo_t* cr, const ReportData& data, ReportQuantity quantity, ChartLayout& layout,
                       const ChartFrame& frame = kPageChart);
// Whether the chart of `quantity` has a log axis, for plotted values from
// `positiveLow` (the smallest above 0) to `high`.
bool logAxis(const ReportData& data, ReportQuantity quantity, double positiveLow, double high);

// Draws the chart into the rectangle (0, 0)–(frame.width, frame.height)
// of `cr`, white background included.
void drawReportChart(cairo_t* cr, const ReportData& data, ReportQuantity quantity,
                     const ChartFrame& frame = kPageChart);

// The chart as an SVG document, and as a PNG image `scale` times the
// chart's size; each throws std::bad_alloc when memory ran out and
// std::runtime_error when cairo failed otherwise (see checkCairoDocument).
void renderChartSvg(const ReportData& data, ReportQuantity quantity, std::string& svg);
void renderChartPng(const ReportData& data, ReportQuantity quantity, double scale, std::string& png);
// The chart as a figure for a paper or slides, kFigurePoints wide: an SVG
// document and a one-page PDF with its font embedded.
void renderFigureSvg(const ReportData& data, ReportQuantity quantity, std::string& svg);
void renderFigurePdf(const ReportData& data, ReportQuantity quantity, std::string& pdf);
