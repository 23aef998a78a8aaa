// Drawing the comparison chart with cairo: axes with round ticks, a line
// and markers per value, and a legend beside the plot.
#include "batch/studies/comparison_chart.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>

#include "batch/report/chart.h"
#include "batch/report/draw.h"
#include "batch/report/ticks.h"

namespace {

// Eight colours told apart in print and by most colour-blind readers
// (Okabe and Ito's palette, black left out for the axes).
constexpr unsigned kLineColours[8] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                      0xE69F00, 0x56B4E9, 0xF0E442, 0x666666};
constexpr double kTitleSize = 15;
constexpr double kLabelSize = 11;
constexpr double kLegendWidth = 170;
constexpr double kPlotTop = 40;
constexpr double kPlotBottom = kChartHeight - 48;

void marker(cairo_t* cr, double x, double y, int line) {
  const double r = 3.5;
  switch (line / 8 % 4) {
    case 0: cairo_arc(cr, x, y, r, 0, 2 * M_PI); break;
    case 1: cairo_rectangle(cr, x - r, y - r, 2 * r, 2 * r); break;
    case 2:
      cairo_move_to(cr, x, y - r * 1.2);
      cairo_line_to(cr, x + r * 1.1, y + r);
      cairo_line_to(cr, x - r * 1.1, y + r);
      cairo_close_path(cr);
      break;
    default:
      cairo_move_to(cr, x, y - r * 1.3);
      cairo_line_to(cr, x + r * 1.3, y);
      cairo_line_to(cr, x, y + r * 1.3);
      cairo_line_to(cr, x - r * 1.3, y);
      cairo_close_path(cr);
  }
  cairo_fill(cr);
}

}  // namespace

void drawComparisonChart(cairo_t* cr, const ComparisonChart& chart) {
  cairo_save(cr);
  setColour(cr, 0xFFFFFF);
  cairo_rectangle(cr, 0, 0, kChartWidth, kChartHeight);  // the chart's own area, not the page
  cairo_fill(cr);

  // yLow starts at 0, so the vertical axis includes zero; the infinities give way to the first
  // finite point.
  double rateLow = INFINITY, rateHigh = -INFINITY, yLow = 0, yHigh = -INFINITY;
  for (const ComparisonLine& line : chart.lines) {
    for (const ComparisonPoint& p : line.points) {
      if (!std::isfinite(p.value)) continue;
      rateLow = std::min(rateLow, p.rate);
      rateHigh = std::max(rateHigh, p.rate);
      yLow = std::min(yLow, p.value);
      yHigh = std::max(yHigh, p.value);
    }
  }
  // Without a finite point the rates are still at their infinities, and the axis becomes 0 to 1.
  // Likewise, values that are all zero get a height of 1 below, which keeps py from dividing by
  // zero.
  if (!(rateHigh >= rateLow)) rateLow = 0, rateHigh = 1;
  if (!(yHigh > yLow)) yHigh = yLow + 1;
  AxisTicks x, y;
  setFont(cr, kLabelSize);
  // The 6% of headroom keeps the highest marker off the frame: a top value of 0.5 asks for an axis
  // to 0.53. The vertical ticks come first because the width of their labels sets the left edge.
  chooseTicks(yLow, yLow + (yHigh - yLow) * 1.06, 8, y);
  double widest = 0;
  for (const double v : y.values) widest = std::max(widest, textWidth(cr, tickLabel(y, v)));
  const double left = std::ceil(26 + widest + 8);
  const double right = kChartWidth - kLegendWidth - 12;
  const double pad = (rateHigh - rateLow) * 0.04;
  // Tries fewer ticks until the labels fit side by side with 16 units to spare for each: 10 labels
  // 30 wide need 460. If none fits, the ticks for a count of 2 stay.
  for (int count = 12; count >= 2; --count) {
    chooseTicks(rateLow - pad, rateHigh + pad, count, x);
    double w = 0;
    for (const double v : x.values) w = std::max(w, textWidth(cr, tickLabel(x, v)));
    if (x.values.size() * (w + 16) <= right - left) break;
  }
  const auto px = [&](double rate) { return left + (rate - x.lo) / (x.hi - x.lo) * (right - left); };
  // Cairo's y grows downwards, so the lowest tick value maps to kPlotBottom and the highest to
  // kPlotTop.
  const auto py = [&](double v) { return kPlotBottom - (v - y.lo) / (y.hi - y.lo) * (kPlotBottom - kPlotTop); };

  // Title, grid, ticks and axis titles.
  setColour(cr, 0x222222);
  setFont(cr, kTitleSize, true);
  showText(cr, left, 24, chart.title);
  setFont(cr, kLabelSize);
  cairo_set_line_width(cr, 1);
  for (const double v : y.values) {
    setColour(cr, 0xE4E4E4);
    // The half unit centres a line of width 1 on a pixel row when a unit is a pixel; otherwise it
    // would blur over two rows.
    cairo_move_to(cr, left, std::round(py(v)) + 0.5);
    cairo_line_to(cr, right, std::round(py(v)) + 0.5);
    cairo_stroke(cr);
    setColour(cr, 0x444444);
    showText(cr, left - 6, py(v) + 4, tickLabel(y, v), Align::right);
  }
  for (const double v : x.values) {
    setColour(cr, 0x444444);
    showText(cr, px(v), kPlotBottom + 16, tickLabel(x, v), Align::centre);
  }
  setColour(cr, 0x444444);
  cairo_rectangle(cr, left + 0.5, kPlotTop + 0.5, right - left, kPlotBottom - kPlotTop);
  cairo_stroke(cr);
  showText(cr, (left + right) / 2, kChartHeight - 12, "device rate", Align::centre);
  cairo_save(cr);
  // Moves the origin to the middle of the left edge before turning, so the title is centred there
  // and reads upwards. The restore below must come before the lines are drawn.
  cairo_translate(cr, 14, (kPlotTop + kPlotBottom) / 2);
  cairo_rotate(cr, -M_PI / 2);
  showText(cr, 0, 0, chart.axis, Align::centre);
  cairo_restore(cr);

  // The lines, then the legend.
  for (std::size_t i = 0; i < chart.lines.size(); ++i) {
    const ComparisonLine& line = chart.lines[i];
    setColour(cr, kLineColours[i % 8]);
    cairo_set_line_width(cr, 1.8);
    bool drawing = false;
    for (const ComparisonPoint& p : line.points) {
      // A value that is not finite breaks the line: the next finite point starts a new piece
      // instead of being joined across the gap. A point alone between two gaps shows only as its
      // marker.
      if (!std::isfinite(p.value)) {
        drawing = false;
        continue;
      }
      if (drawing) cairo_line_to(cr, px(p.rate), py(p.value));
      else cairo_move_to(cr, px(p.rate), py(p.value));
      drawing = true;
    }
    cairo_stroke(cr);
    // The markers need a second pass, since each fills the current path; the stroke above has
    // emptied it, so no part of the line is filled with them.
    for (const ComparisonPoint& p : line.points) {
      if (std::isfinite(p.value)) marker(cr, px(p.rate), py(p.value), static_cast<int>(i));
    }
  }
  setFont(cr, kLabelSize);
  double legendY = kPlotTop + 10;
  // A line whose entry would start at or below the plot's bottom is drawn without one. A label
  // wrapped into two rows moves the next entry down by 2 * 14 + 4 = 32.
  for (std::size_t i = 0; i < chart.lines.size() && legendY < kPlotBottom; ++i) {
    const double lx = right + 14;
    setColour(cr, kLineColours[i % 8]);
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, lx, legendY - 4);
    cairo_line_to(cr, lx + 22, legendY - 4);
    cairo_stroke(cr);
    marker(cr, lx + 11, legendY - 4, static_cast<int>(i));
    setColour(cr, 0x222222);
    const std::vector<std::string> words = wrapText(cr, chart.lines[i].label, kLegendWidth - 32);
    for (const std::string& w : words) {
      showText(cr, lx + 28, legendY, w);
      legendY += 14;
    }
    legendY += 4;
  }
  cairo_restore(cr);
}

void renderComparisonSvg(const ComparisonChart& chart, std::string& svg) {
  svg.clear();
  CairoSink sink{&svg, false};  // no exception crosses cairo; see report/draw.h
  CairoDocument document(cairo_svg_surface_create_for_stream(appendToSink, &sink, kChartWidth, kChartHeight));
  // Cairo wants the SVG version chosen before anything is drawn on the surface.
  cairo_svg_surface_restrict_to_version(document.surface, CAIRO_SVG_VERSION_1_1);
  cairo_svg_surface_set_document_unit(document.surface, CAIRO_SVG_UNIT_PX);
  drawComparisonChart(document.cr, chart);
  document.finish(sink);
}
