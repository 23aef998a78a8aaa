// The report chart routine and its three outputs. Everything is drawn in
// the chart's own units (kChartWidth × kChartHeight); the SVG and PNG
// surfaces are made at that size (the PNG scaled), and the PDF places the
// same drawing on its pages through report_pdf.
#include "batch/report/chart.h"

#include "batch/messages.h"
#include "batch/report/draw.h"
#include "batch/report/guides.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Colours that stay apart for readers with the common colour-vision
// deficiencies and in grey print: blue, vermilion, bluish green for the
// three sources of the program's model, then reddish purple, orange, sky
// blue, wine and olive for a model file's further sources. Eight colours
// and six marker shapes, taken in turn, give each of 16 sources a pair of
// its own.
constexpr unsigned kSourceColours[8] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                        0xE69F00, 0x56B4E9, 0x882255, 0x999933};
constexpr int kMarkerShapes = 6;
constexpr unsigned kInk = 0x222222;
constexpr unsigned kGrid = 0xE3E3E3;
constexpr unsigned kLegendGrey = 0x555555;
constexpr unsigned kNoIntervalGrey = 0x9A9A9A;  // the hollow marker of a value without an interval

constexpr double kTitleSize = 16;
constexpr double kSubtitleSize = 12;
constexpr double kLabelSize = 11;
constexpr double kLegendSize = 11;
constexpr double kMarkerRadius = 4.5;
constexpr double kExactMarkerRadius = 3.2;  // exact values alone of more than three sources

constexpr double kPlotTop = 62;
constexpr double kPlotBottom = kChartHeight - 54;
constexpr double kLegendWidth = 170;
// More sources than three are listed in the legend more closely, in two
// columns beyond six.
constexpr double kCloseSourceLine = 17;
constexpr int kOneColumnSources = 6;

// More sources than the program's three: the chart sets them closer.
bool manySources(const ReportData& data) { return data.sources > 3; }

const ReportValue& valueOf(const ReportRow& row, ReportQuantity quantity, int source) {
  return quantity == ReportQuantity::P ? row.P[source] : row.M[source];
}

bool hasBar(const ReportValue& v) { return std::isfinite(v.value) && std::isfinite(v.halfWidth) && v.halfWidth > 0; }

struct ChartContents {
  bool anyCapped = false;
  bool anyExact = false;
  bool anyBar = false;
  bool anyNoInterval = false;
  bool anyBound = false;
};

void surveyContents(const ReportData& data, ReportQuantity quantity, ChartContents& contents) {
  for (const ReportRow& row : data.rows) {
    if (!std::isfinite(row.rate)) continue;
    for (int k = 1; k <= data.sources; ++k) {
      const ReportValue& v = valueOf(row, quantity, k);
      const bool simulated = data.simulated && std::isfinite(v.value);
      contents.anyCapped |= simulated && row.capped > 0;
      contents.anyBar |= simulated && hasBar(v);
      contents.anyExact |= std::isfinite(v.exact);
      contents.anyNoInterval |= simulated && v.noInterval;
      contents.anyBound |= simulated && std::isfinite(v.bound);
    }
  }
}

const char* chartTitle(const ReportData& data, ReportQuantity quantity) {
  if (quantity == ReportQuantity::M) return "Mean waiting time M against the device rate";
  return data.displacing ? "Probability P of refusal or displacement against the device rate"
                         : "Refusal probability P against the device rate";
}

// The vertical axis's title; a figure's, shorter, fits its lower plot (its
// caption in the paper says the rest).
const char* axisTitle(const ReportData& data, ReportQuantity quantity, bool figure) {
  if (quantity == ReportQuantity::P) return data.displacing ? "P, refused or displaced" : "P, refusal probability";
  return figure ? "M, mean waiting time" : "M, mean waiting time per arrived request";
}

// The marker of a source: a circle, a square, a triangle, then (for a
// model file's further sources) a diamond, a triangle pointing down and a
// hexagon, taken in turn, so the sources stay apart in grey print too;
// hollow for a capped point.
void markerPath(cairo_t* cr, double x, double y, int source, double r = kMarkerRadius) {
  switch ((std::max(source, 1) - 1) % kMarkerShapes) {
    case 0:
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, r, 0, 2 * M_PI);
      break;
    case 1:
      cairo_rectangle(cr, x - r * 0.9, y - r * 0.9, r * 1.8, r * 1.8);
      break;
    case 2:
      cairo_move_to(cr, x, y - r * 1.15);
      cairo_line_to(cr, x + r * 1.05, y + r * 0.7);
      cairo_line_to(cr, x - r * 1.05, y + r * 0.7);
      cairo_close_path(cr);
      break;
    case 3:
      cairo_move_to(cr, x, y - r * 1.25);
      cairo_line_to(cr, x + r * 1.05, y);
      cairo_line_to(cr, x, y + r * 1.25);
      cairo_line_to(cr, x - r * 1.05, y);
      cairo_close_path(cr);
      break;
    case 4:
      cairo_move_to(cr, x, y + r * 1.15);
      cairo_line_to(cr, x + r * 1.05, y - r * 0.7);
      cairo_line_to(cr, x - r * 1.05, y - r * 0.7);
      cairo_close_path(cr);
      break;
    default:
      for (int i = 0; i < 6; ++i) {
        const double a = M_PI / 3 * i;
        const double px = x + r * 1.05 * std::cos(a), py = y + r * 1.05 * std::sin(a);
        if (i == 0) {
          cairo_move_to(cr, px, py);
        } else {
          cairo_line_to(cr, px, py);
        }
      }
      cairo_close_path(cr);
      break;
  }
}

void drawMarker(cairo_t* cr, double x, double y, int source, unsigned colour, bool hollow) {
  markerPath(cr, x, y, source);
  setColour(cr, hollow ? 0xFFFFFF : colour);
  cairo_fill_preserve(cr);
  setColour(cr, colour);
  cairo_set_line_width(cr, hollow ? 1.6 : 1.0);
  cairo_stroke(cr);
}

// An upper bound: a short bar at the bound with an arrow down from it, the
// way an upper limit is drawn.
void drawBoundMarker(cairo_t* cr, double x, double y, unsigned colour) {
  setColour(cr, colour);
  cairo_set_line_width(cr, 1.6);
  cairo_move_to(cr, x - 4.5, y);
  cairo_line_to(cr, x + 4.5, y);
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x, y + 11);
  cairo_stroke(cr);
  cairo_move_to(cr, x - 3.5, y + 8);
  cairo_line_to(cr, x, y + 13);
  cairo_line_to(cr, x + 3.5, y + 8);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void drawBar(cairo_t* cr, double x, double yLow, double yHigh) {
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, x, yLow);
  cairo_line_to(cr, x, yHigh);
  for (const double y : {yLow, yHigh}) {
    cairo_move_to(cr, x - 3.5, y);
    cairo_line_to(cr, x + 3.5, y);
  }
  cairo_stroke(cr);
}

// The rows in increasing order of rate, for the exact line.
std::vector<const ReportRow*> rowsByRate(const ReportData& data) {
  std::vector<const ReportRow*> rows;
  for (const ReportRow& row : data.rows) {
    if (std::isfinite(row.rate)) rows.push_back(&row);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ReportRow* a, const ReportRow* b) { return a->rate < b->rate; });
  return rows;
}

// The symbol of a legend entry, centred at (x + 9, y).
void drawLegendSymbol(cairo_t* cr, const ReportData& data, const LegendEntry& entry, double left, double y) {
  switch (entry.kind) {
    case LegendEntry::sourceEntry:
      if (data.simulated) {
        drawMarker(cr, left + 9, y, entry.source, sourceColour(entry.source), false);
      } else {
        setColour(cr, sourceColour(entry.source));
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, left + 18, y);
        cairo_stroke(cr);
        if (manySources(data)) {
          markerPath(cr, left + 9, y, entry.source, kExactMarkerRadius);
          cairo_fill(cr);
        }
      }
      break;
    case LegendEntry::cappedEntry:
      drawMarker(cr, left + 9, y, 1, kLegendGrey, true);
      break;
    case LegendEntry::noIntervalEntry:
      drawMarker(cr, left + 9, y, 1, kNoIntervalGrey, true);
      break;
    case LegendEntry::boundEntry:
      drawBoundMarker(cr, left + 9, y - 6, kLegendGrey);
      break;
    case LegendEntry::barEntry:
      setColour(cr, kLegendGrey);
      drawBar(cr, left + 9, y + 7, y - 7);
      break;
    case LegendEntry::exactEntry:
      setColour(cr, kLegendGrey);
      cairo_set_line_width(cr, 1.6);
      cairo_move_to(cr, left, y);
      cairo_line_to(cr, left + 18, y);
      cairo_stroke(cr);
      break;
  }
}

void drawLegend(cairo_t* cr, const ReportData& data, ReportQuantity quantity, const ChartLayout& layout) {
  const double left = kChartWidth - kLegendWidth;
  const double textLeft = left + 24;
  double y = layout.plotTop + 10;
  std::vector<LegendEntry> entries;
  chartLegend(data, quantity, entries);
  setFont(cr, kLegendSize);
  std::size_t first = 0;
  if (manySources(data)) {
    // The sources closer together; beyond six in two columns, down the first.
    const int n = data.sources;
    const int perColumn = n > kOneColumnSources ? (n + 1) / 2 : n;
    for (int k = 1; k <= n; ++k) {
      const double x = left + (k > perColumn ? kLegendWidth / 2 : 0);
      const double ky = y + kCloseSourceLine * ((k - 1) % perColumn);
      drawLegendSymbol(cr, data, entries[static_cast<std::size_t>(k - 1)], x, ky);
      setColour(cr, kInk);
      showText(cr, x + 24, ky + 4, entries[static_cast<std::size_t>(k - 1)].text);
    }
    y += kCloseSourceLine * perColumn + 5;
    first = static_cast<std::size_t>(n);
  }
  for (std::size_t i = first; i < entries.size(); ++i) {
    const LegendEntry& entry = entries[i];
    if (i > 0 && entry.kind != LegendEntry::sourceEntry && entries[i - 1].kind == LegendEntry::sourceEntry) y += 4;
    drawLegendSymbol(cr, data, entry, left, y);
    setColour(cr, kInk);
    bool first = true;
    for (const std::string& line : wrapText(cr, entry.text, kLegendWidth - 32)) {
      if (!first) y += 14;
      showText(cr, textLeft, y + 4, line);
      first = false;
    }
    y += 22;
  }
}

// ---- The figure: no titles, the legend below the plot ------------------------

constexpr double kFigureMargin = 10;
constexpr double kFigurePlotTop = 12;
constexpr double kFigurePlotBottom = kFigurePlotTop + 220;
constexpr double kFigureLegendTop = kFigurePlotBottom + 58;  // below the rate labels and the axis title
constexpr double kLegendLine = 14;

// The legend below a figure's plot: the sources on a line (more lines when
// they do not fit), then
// each other entry on lines of its own across the figure. Draws when
// `draw`, and gives the y below the last line either way.
double figureLegend(cairo_t* cr, const ReportData& data, ReportQuantity quantity, double width, bool draw) {
  std::vector<LegendEntry> entries;
  chartLegend(data, quantity, entries);
  setFont(cr, kLegendSize);
  double x = kFigureMargin;
  double y = kFigureLegendTop;
  bool sourcesDone = false;
  for (const LegendEntry& entry : entries) {
    if (entry.kind == LegendEntry::sourceEntry) {
      // A line of sources full: the next one starts the line below.
      if (x > kFigureMargin && x + 24 + textWidth(cr, entry.text) > width - kFigureMargin) {
        x = kFigureMargin;
        y += kLegendLine + 4;
      }
      if (draw) {
        drawLegendSymbol(cr, data, entry, x, y);
        setColour(cr, kInk);
        showText(cr, x + 24, y + 4, entry.text);
      }
      x += 24 + textWidth(cr, entry.text) + 18;
      continue;
    }
    if (!sourcesDone) y += kLegendLine + 8;
    sourcesDone = true;
    if (draw) drawLegendSymbol(cr, data, entry, kFigureMargin, y);
    setColour(cr, kInk);
    bool first = true;
    for (const std::string& line : wrapText(cr, entry.text, width - 2 * kFigureMargin - 24)) {
      if (!first) y += kLegendLine;
      if (draw) showText(cr, kFigureMargin + 24, y + 4, line);
      first = false;
    }
    y += kLegendLine + 6;
  }
  return sourcesDone ? y : y + kLegendLine + 6;
}

}  // namespace

unsigned sourceColour(int source) { return kSourceColours[(std::max(source, 1) - 1) % std::size(kSourceColours)]; }

void chartLegend(const ReportData& data, ReportQuantity quantity, std::vector<LegendEntry>& entries) {
  ChartContents contents;
  surveyContents(data, quantity, contents);
  entries.clear();
  for (int k = 1; k <= data.sources; ++k) entries.push_back({LegendEntry::sourceEntry, k, "Source " + std::to_string(k)});
  if (contents.anyCapped) entries.push_back({LegendEntry::cappedEntry, 0, "hollow: capped, ended at the event cap"});
  if (contents.anyBar) {
    entries.push_back({LegendEntry::barEntry, 0,
                       "bar: " + (data.barMeaning.empty() ? std::string("the precision of the point") : data.barMeaning)});
  }
  if (contents.anyNoInterval) {
    entries.push_back({LegendEntry::noIntervalEntry, 0, std::string(kNoIntervalLegend)});
  }
  if (contents.anyBound) entries.push_back({LegendEntry::boundEntry, 0, std::string(kBoundLegend)});
  if (contents.anyExact && data.simulated) entries.push_back({LegendEntry::exactEntry, 0, "line: exact value"});
}

ChartFrame figureFrame(cairo_t* cr, const ReportData& data, ReportQuantity quantity) {
  return {kFigureWidth, std::ceil(figureLegend(cr, data, quantity, kFigureWidth, false)), false, true};
}

void layoutReportChart(cairo_t* cr, const ReportData& data, ReportQuantity quantity, ChartLayout& layout,
                       const ChartFrame& frame) {
  layout.plotTop = frame.titled ? kPlotTop : kFigurePlotTop;
  layout.plotBottom = frame.legendBelow ? kFigurePlotBottom : frame.height - (kChartHeight - kPlotBottom);
  layout.plotRight = frame.legendBelow ? frame.width - kFigureMargin - 6 : frame.width - kLegendWidth - 16;

  // The values on the vertical axis: from 0 (or the lowest value) to the
  // highest point, bar end or exact value, with a little room above.
  double yLow = 0;
  double yHigh = -INFINITY;
  double positiveLow = INFINITY;  // the smallest value above 0, for a log axis
  double rateLow = INFINITY;
  double rateHigh = -INFINITY;
  std::vector<double> rates;
  for (const ReportRow& row : data.rows) {
    if (!std::isfinite(row.rate)) continue;
    rateLow = std::min(rateLow, row.rate);
    rateHigh = std::max(rateHigh, row.rate);
    rates.push_back(row.rate);
    for (int k = 1; k <= data.sources; ++k) {
      const ReportValue& v = valueOf(row, quantity, k);
      const double shown[5] = {data.simulated && std::isnan(v.bound) ? v.value : NAN,
                               data.simulated && hasBar(v) ? v.value + v.halfWidth : NAN,
                               data.simulated && hasBar(v) ? v.value - v.halfWidth : NAN, v.exact,
                               data.simulated ? v.bound : NAN};
      for (int s = 0; s < 5; ++s) {
        if (!std::isfinite(shown[s])) continue;
        if (s != 2) yHigh = std::max(yHigh, shown[s]);
        if (s != 2) yLow = std::min(yLow, shown[s]);
        if (shown[s] > 0) positiveLow = std::min(positiveLow, shown[s]);
      }
    }
  }
  yHigh = std::max(yHigh, highestGuide(data, quantity));
  if (!(yHigh > yLow)) yHigh = yLow + (quantity == ReportQuantity::P ? 1.0 : 0.1);
  setFont(cr, kLabelSize);
  if (logAxis(data, quantity, positiveLow, yHigh)) {
    chooseLogTicks(positiveLow, yHigh, 10, layout.y);
  } else {
    chooseTicks(yLow, yLow + (yHigh - yLow) * 1.06, 8, layout.y);
  }
  double widestY = 0;
  for (const double v : layout.y.values) widestY = std::max(widestY, textWidth(cr, tickLabel(layout.y, v)));
  layout.plotLeft = std::ceil(26 + widestY + 8);

  // The device rates, with room at both ends for the markers; as many round
  // ticks as fit with a gap between their labels.
  if (rates.empty()) {
    rateLow = 0;
    rateHigh = 1;
  }
  // More sources than three spread further about each rate: more room.
  const double pad = (rateHigh - rateLow) * (manySources(data) ? 0.08 : 0.04);
  const double plotWidth = layout.plotRight - layout.plotLeft;
  for (int count = 12; count >= 2; --count) {
    chooseTicks(rateLow - pad, rateHigh + pad, count, layout.x);
    double widest = 0;
    for (const double v : layout.x.values) widest = std::max(widest, textWidth(cr, tickLabel(layout.x, v)));
    if (layout.x.values.size() * (widest + 16) <= plotWidth) break;
  }

  // Sources at one rate stand a little apart, so their bars do not hide each other.
  std::sort(rates.begin(), rates.end());
  double closest = plotWidth;
  for (std::size_t i = 1; i < rates.size(); ++i) {
    if (rates[i] > rates[i - 1]) {
      closest = std::min(closest, (rates[i] - rates[i - 1]) / (layout.x.hi - layout.x.lo) * plotWidth);
    }
  }
  // Three sources stand at most a quarter of the closest rates' distance
  // apart end to end, more sources as far again at most.
  const int gaps = std::max(data.sources - 1, 2);
  layout.centreSource = (data.sources + 1) / 2.0;
  layout.dodge = std::clamp(closest / (4.0 * gaps), 0.0, std::min(4.0, 48.0 / gaps));
}

bool logAxis(const ReportData& data, ReportQuantity quantity, double positiveLow, double high) {
  if (quantity != ReportQuantity::P) return false;
  switch (data.pAxis) {
    case ReportData::PAxis::linear:
      return false;
    case ReportData::PAxis::logIfWide:
      return spansDecades(positiveLow, high);
    case ReportData::PAxis::log:
      return std::isfinite(positiveLow);
  }
  return false;
}

void drawReportChart(cairo_t* cr, const ReportData& data, ReportQuantity quantity, const ChartFrame& frame) {
  cairo_save(cr);
  ChartLayout layout;
  layoutReportChart(cr, data, quantity, layout, frame);
  setColour(cr, 0xFFFFFF);
  cairo_rectangle(cr, 0, 0, frame.width, frame.height);
  cairo_fill(cr);

  // Titles.
  setColour(cr, kInk);
  if (frame.titled) {
    setFont(cr, kTitleSize, true);
    showText(cr, 14, 24, chartTitle(data, quantity));
    setFont(cr, kSubtitleSize);
    showText(cr, 14, 44, data.title);
  }

  // Grid, frame, ticks and their labels.
  const double left = layout.plotLeft;
  const double right = layout.plotRight;
  const double top = layout.plotTop;
  const double bottom = layout.plotBottom;
  cairo_set_line_width(cr, 1);
  setColour(cr, kGrid);
  for (const double v : layout.y.values) {
    const double y = std::round(chartY(layout, v)) + 0.5;
    cairo_move_to(cr, left, y);
    cairo_line_to(cr, right, y);
  }
  for (const double v : layout.x.values) {
    const double x = std::round(chartRateX(layout, v)) + 0.5;
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, bottom);
  }
  cairo_stroke(cr);
  setColour(cr, kInk);
  cairo_rectangle(cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
  cairo_stroke(cr);
  setFont(cr, kLabelSize);
  for (const double v : layout.y.values) {
    const double y = std::round(chartY(layout, v)) + 0.5;
    cairo_move_to(cr, left - 5, y);
    cairo_line_to(cr, left, y);
    cairo_stroke(cr);
    showText(cr, left - 8, y + 4, tickLabel(layout.y, v), Align::right);
  }
  for (const double v : layout.x.values) {
    const double x = std::round(chartRateX(layout, v)) + 0.5;
    cairo_move_to(cr, x, bottom);
    cairo_line_to(cr, x, bottom + 5);
    cairo_stroke(cr);
    showText(cr, x, bottom + 18, tickLabel(layout.x, v), Align::centre);
  }
  showText(cr, (left + right) / 2, bottom + 40, "device rate", Align::centre);
  cairo_save(cr);
  cairo_translate(cr, 16, (top + bottom) / 2);
  cairo_rotate(cr, -M_PI / 2);
  showText(cr, 0, 0, axisTitle(data, quantity, frame.legendBelow), Align::centre);
  cairo_restore(cr);

  // The plotted values, kept inside the plot area.
  cairo_save(cr);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_clip(cr);
  const std::vector<const ReportRow*> sorted = rowsByRate(data);
  for (int k = 1; k <= data.sources; ++k) {
    setColour(cr, sourceColour(k));
    cairo_set_line_width(cr, data.simulated ? 1.6 : 2.2);
    bool drawing = false;
    for (const ReportRow* row : sorted) {
      const double exact = valueOf(*row, quantity, k).exact;
      if (!std::isfinite(exact)) {
        drawing = false;
        continue;
      }
      const double x = chartRateX(layout, row->rate);
      const double y = chartY(layout, exact);
      if (drawing) {
        cairo_line_to(cr, x, y);
      } else {
        cairo_move_to(cr, x, y);
      }
      drawing = true;
    }
    cairo_stroke(cr);
    // A dot at each exact value, so a single one shows too; exact values
    // alone of more sources than three: the source's marker, small.
    for (const ReportRow* row : sorted) {
      const double exact = valueOf(*row, quantity, k).exact;
      if (!std::isfinite(exact)) continue;
      if (!data.simulated && manySources(data)) {
        markerPath(cr, chartRateX(layout, row->rate), chartY(layout, exact), k, kExactMarkerRadius);
      } else {
        cairo_new_sub_path(cr);
        cairo_arc(cr, chartRateX(layout, row->rate), chartY(layout, exact), data.simulated ? 1.8 : 2.6, 0, 2 * M_PI);
      }
      cairo_fill(cr);
    }
  }
  if (data.simulated) {
    for (int k = 1; k <= data.sources; ++k) {
      setColour(cr, sourceColour(k));
      for (const ReportRow& row : data.rows) {
        const ReportValue& v = valueOf(row, quantity, k);
        if (!std::isfinite(row.rate) || !hasBar(v)) continue;
        const double x = chartX(layout, row.rate, k);
        drawBar(cr, x, chartY(layout, v.value - v.halfWidth), chartY(layout, v.value + v.halfWidth));
      }
    }
    // Markers may stand out of the frame by their own size, not more.
    cairo_reset_clip(cr);
    cairo_rectangle(cr, left - kMarkerRadius - 2, top - kMarkerRadius - 2, right - left + 2 * kMarkerRadius + 4,
                    bottom - top + 2 * kMarkerRadius + 4);
    cairo_clip(cr);
    for (int k = 1; k <= data.sources; ++k) {
      for (const ReportRow& row : data.rows) {
        const ReportValue& v = valueOf(row, quantity, k);
        if (!std::isfinite(row.rate) || !std::isfinite(v.value)) continue;
        const double x = chartX(layout, row.rate, k);
        if (std::isfinite(v.bound)) {
          drawBoundMarker(cr, x, chartY(layout, v.bound), sourceColour(k));  // no refusal: the bound, not 0
        } else if (layout.y.logarithmic && !(v.value > 0)) {
          continue;  // 0 has no place on a log axis
        } else if (v.noInterval) {
          drawMarker(cr, x, chartY(layout, v.value), k, kNoIntervalGrey, true);
        } else {
          drawMarker(cr, x, chartY(layout, v.value), k, sourceColour(k), row.capped > 0);
        }
      }
    }
  }
  cairo_restore(cr);
  drawGuides(cr, data, quantity, layout);

  if (frame.legendBelow) {
    figureLegend(cr, data, quantity, frame.width, true);
  } else {
    drawLegend(cr, data, quantity, layout);
  }
  cairo_restore(cr);
}

void renderChartSvg(const ReportData& data, ReportQuantity quantity, std::string& svg) {
  svg.clear();
  CairoSink sink{&svg, false};
  CairoDocument document(cairo_svg_surface_create_for_stream(appendToSink, &sink, kChartWidth, kChartHeight));
  cairo_svg_surface_restrict_to_version(document.surface, CAIRO_SVG_VERSION_1_1);
  cairo_svg_surface_set_document_unit(document.surface, CAIRO_SVG_UNIT_PX);
  drawReportChart(document.cr, data, quantity);
  document.finish(sink);
}

void renderChartPng(const ReportData& data, ReportQuantity quantity, double scale, std::string& png) {
  png.clear();
  CairoSink sink{&png, false};
  CairoDocument document(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                    static_cast<int>(std::lround(kChartWidth * scale)),
                                                    static_cast<int>(std::lround(kChartHeight * scale))));
  cairo_scale(document.cr, scale, scale);
  drawReportChart(document.cr, data, quantity);
  const cairo_status_t drawing = cairo_status(document.cr);
  cairo_status_t written = cairo_surface_write_to_png_stream(document.surface, appendToSink, &sink);
  // The image is whole in memory and the sink takes every byte, so libpng
  // under cairo can fail only for want of memory.
  if (written == CAIRO_STATUS_PNG_ERROR) written = CAIRO_STATUS_NO_MEMORY;
  checkCairoDocument(drawing, written, sink);
}

namespace {

// The figure's frame, measured on a scratch surface.
ChartFrame measuredFigureFrame(const ReportData& data, ReportQuantity quantity) {
  CairoDocument scratch(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
  return figureFrame(scratch.cr, data, quantity);
}

// Draws the figure onto a vector document kFigurePoints wide.
void drawFigure(CairoDocument& document, const CairoSink& sink, const ReportData& data, ReportQuantity quantity,
                const ChartFrame& frame) {
  cairo_scale(document.cr, kFigurePoints / kFigureWidth, kFigurePoints / kFigureWidth);
  drawReportChart(document.cr, data, quantity, frame);
  document.finish(sink);
}

}  // namespace

void renderFigureSvg(const ReportData& data, ReportQuantity quantity, std::string& svg) {
  svg.clear();
  const ChartFrame frame = measuredFigureFrame(data, quantity);
  const double scale = kFigurePoints / kFigureWidth;
  CairoSink sink{&svg, false};
  CairoDocument document(
      cairo_svg_surface_create_for_stream(appendToSink, &sink, frame.width * scale, frame.height * scale));
  cairo_svg_surface_restrict_to_version(document.surface, CAIRO_SVG_VERSION_1_1);
  cairo_svg_surface_set_document_unit(document.surface, CAIRO_SVG_UNIT_PT);
  drawFigure(document, sink, data, quantity, frame);
}

void renderFigurePdf(const ReportData& data, ReportQuantity quantity, std::string& pdf) {
  pdf.clear();
  const ChartFrame frame = measuredFigureFrame(data, quantity);
  const double scale = kFigurePoints / kFigureWidth;
  CairoSink sink{&pdf, false};
  CairoDocument document(
      cairo_pdf_surface_create_for_stream(appendToSink, &sink, frame.width * scale, frame.height * scale));
  cairo_pdf_surface_set_metadata(document.surface, CAIRO_PDF_METADATA_TITLE, chartTitle(data, quantity));
  cairo_pdf_surface_set_metadata(document.surface, CAIRO_PDF_METADATA_CREATOR, kBatchName);
  drawFigure(document, sink, data, quantity, frame);
}
