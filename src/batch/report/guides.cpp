// Targets and answers across the charts.
#include "batch/report/guides.h"

#include <algorithm>
#include <cmath>

#include "batch/report/draw.h"

namespace {

// Draws targets and answers over a chart that is already laid out. onChart decides which guides
// belong to a chart; highestGuide finds the top level among them, and drawGuides maps each through
// the layout to a dashed, labelled line. Both pass over a guide whose position is not finite.
constexpr unsigned kGuideInk = 0x222222;
constexpr double kGuideLabelSize = 10;

bool onChart(const ReportGuide& guide, ReportQuantity quantity) {
  // A rate guide belongs to both charts. A level guide belongs where the two comparisons agree:
  // levelP with P, another level with M.
  return guide.axis == ReportGuide::rate || (guide.axis == ReportGuide::levelP) == (quantity == ReportQuantity::P);
}

}  // namespace

double highestGuide(const ReportData& data, ReportQuantity quantity) {
  double highest = -INFINITY;
  for (const ReportGuide& guide : data.guides) {
    if (guide.axis != ReportGuide::rate && onChart(guide, quantity) && std::isfinite(guide.at)) {
      highest = std::max(highest, guide.at);
    }
  }
  return highest;
}

void drawGuides(cairo_t* cr, const ReportData& data, ReportQuantity quantity, const ChartLayout& layout) {
  cairo_save(cr);
  const double dashes[2] = {6, 4};
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_set_line_width(cr, 1.4);
  setFont(cr, kGuideLabelSize);
  for (const ReportGuide& guide : data.guides) {
    if (!onChart(guide, quantity) || !std::isfinite(guide.at)) continue;
    setColour(cr, kGuideInk);
    if (guide.axis == ReportGuide::rate) {
      // Rounding and adding a half centres the line on a pixel at scale 1: 100.3 becomes 100.5.
      const double x = std::round(chartRateX(layout, guide.at)) + 0.5;
      cairo_move_to(cr, x, layout.plotTop);
      cairo_line_to(cr, x, layout.plotBottom);
      cairo_stroke(cr);
      showText(cr, x + 4, layout.plotTop + 12, guide.label);
    } else {
      const double y = std::round(chartY(layout, guide.at)) + 0.5;
      cairo_move_to(cr, layout.plotLeft, y);
      cairo_line_to(cr, layout.plotRight, y);
      cairo_stroke(cr);
      showText(cr, layout.plotRight - 4, y - 4, guide.label, Align::right);
    }
  }
  cairo_restore(cr);
}
