// The report PDF, laid out top to bottom on A4 pages in points: a page is
// ended whenever the next block (a chart, a table row) would pass the
// bottom margin; the table's heading row starts every page it runs onto.
#include "batch/report/pdf.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "batch/report/chart.h"
#include "batch/report/draw.h"
#include "batch/report/pdf_page.h"
#include "batch/report/table.h"

namespace {

// Builds the report PDF by moving one writing position down the pages: title, facts, two charts,
// table, notes. Helpers that take the page draw at page.y and leave it below what they drew, so
// the order of calls is the layout. The table first fixes its column positions in tableColumns,
// then fills cells by column index, so both must keep the same column order. Texts for the cells
// come from formatReportCell, and the document's bytes are gathered through a sink into the
// caller's string.
constexpr unsigned kInk = 0x222222;
constexpr unsigned kGrey = 0x555555;
constexpr unsigned kRule = 0xBBBBBB;
constexpr unsigned kExactInk = 0x0B5394;

// Asks for 40 points and uses 34: 16 of space above, then 18 for the line, whose baseline lies 10
// into it.
void heading(PdfPage& page, const std::string& text) {
  ensureRoom(page, 40);
  page.y += 16;
  setColour(page.cr, kInk);
  setFont(page.cr, 12, true);
  showText(page.cr, kPdfMargin, page.y + 10, text);
  page.y += 18;
}

// chartBlock makes the room, scales the drawing and moves page.y; the callback only draws at the
// origin.
void chart(PdfPage& page, const ReportData& data, ReportQuantity quantity) {
  chartBlock(page, [&](cairo_t* cr) { drawReportChart(cr, data, quantity); });
}

// The table: device rate, P1..P3, M1..M3 and (for realizations it knows) the
// capped count; each cell the value over its bar and its exact value. With
// a row per rate and source: device rate, source, P, M (T, U) and capped.
struct TableColumns {
  std::vector<double> left;
  std::vector<double> width;
  std::vector<std::string> name;
};

// Appends to the three parallel vectors together, so one index serves all of them, and moves x to
// the left edge of the next column.
void addColumn(TableColumns& columns, double& x, double width, const std::string& name) {
  columns.left.push_back(x);
  columns.width.push_back(width);
  columns.name.push_back(name);
  x += width;
}

// The fixed columns take their widths first and the quantities share the rest equally, so the
// table fills the content width. With three sources and the capped column, a cell gets (515.276 -
// 56 - 52) / 6, about 67.9 points.
void tableColumns(const ReportData& data, bool withCapped, TableColumns& columns) {
  const double rateWidth = 56;
  const double cappedWidth = withCapped ? 52 : 0;
  double x = kPdfMargin;
  addColumn(columns, x, rateWidth, "Device rate");
  if (reportTableBySource(data)) {
    const double sourceWidth = 44;
    // table() draws the cells in this same order, so a change to bySourceColumns needs the
    // matching change there.
    const std::vector<const char*> quantities = bySourceColumns(data);
    const double cellWidth =
        (kPdfContentWidth - rateWidth - sourceWidth - cappedWidth) / static_cast<double>(quantities.size());
    addColumn(columns, x, sourceWidth, "Source");
    for (const char* name : quantities) addColumn(columns, x, cellWidth, name);
  } else {
    const double cellWidth = (kPdfContentWidth - rateWidth - cappedWidth) / (2 * data.sources);
    // All P columns come before the M columns, as the two cell loops in table() expect: P1, P2,
    // P3, M1, M2, M3.
    for (const char* q : {"P", "M"}) {
      for (int k = 1; k <= data.sources; ++k) addColumn(columns, x, cellWidth, q + std::to_string(k));
    }
  }
  if (withCapped) addColumn(columns, x, cappedWidth, "Capped");
}

// Leaves the context's colour at kRule, so text drawn afterwards must set its own colour first.
void rule(cairo_t* cr, double y) {
  setColour(cr, kRule);
  cairo_set_line_width(cr, 0.5);
  cairo_move_to(cr, kPdfMargin, y);
  cairo_line_to(cr, kPdfMargin + kPdfContentWidth, y);
  cairo_stroke(cr);
}

// Takes 16 points and does not check for room itself; the caller has to have made it.
void tableHeading(PdfPage& page, const TableColumns& columns) {
  setColour(page.cr, kInk);
  setFont(page.cr, 8.5, true);
  for (std::size_t c = 0; c < columns.name.size(); ++c) {
    showText(page.cr, columns.left[c] + columns.width[c] - 4, page.y + 11, columns.name[c], Align::right);
  }
  page.y += 16;
  rule(page.cr, page.y);
}

// A cell's value over its bar and its exact value, right-aligned at
// `right` from the baseline `base`; without a bar a bar's line is kept
// empty when others have one.
void tableCell(cairo_t* cr, const ReportValue& value, bool simulated, bool barLine, double right, double base) {
  ReportCell cell;
  formatReportCell(value, simulated, cell);
  double y = base;
  setColour(cr, kInk);
  setFont(cr, 8.5);
  showText(cr, right, y, cell.value, Align::right);
  setFont(cr, 7.5);
  if (!cell.bar.empty()) {
    y += 11;
    setColour(cr, kGrey);
    showText(cr, right, y, cell.bar, Align::right);
  } else if (barLine) {
    // Skipping the empty bar line keeps this cell's exact value level with those of its
    // neighbours.
    y += 11;
  }
  if (!cell.exact.empty()) {
    y += 11;
    setColour(cr, kExactInk);
    showText(cr, right, y, cell.exact, Align::right);
  }
}

// The right edge for a column's text, 4 points inside the column, the same inset as in
// tableHeading.
double cellRight(const TableColumns& columns, std::size_t c) { return columns.left[c] + columns.width[c] - 4; }

void table(PdfPage& page, const ReportData& data) {
  TableColumns columns;
  const bool capped = reportShowsCapped(data);
  tableColumns(data, capped, columns);
  const bool exact = reportHasExact(data);
  const bool bySource = reportTableBySource(data);
  // One bar anywhere gives every row a bar line, so that all rows have one height.
  bool anyBar = false;
  for (const ReportRow& row : data.rows) {
    for (int k = 1; k <= data.sources; ++k) {
      anyBar |= std::isfinite(row.P[k].halfWidth) || std::isfinite(row.M[k].halfWidth) || row.P[k].noInterval ||
                row.M[k].noInterval || std::isfinite(row.P[k].bound);
      if (data.timeAndUse) anyBar |= std::isfinite(row.T[k].halfWidth) || std::isfinite(row.U.halfWidth);
    }
  }
  // Without simulated values formatReportCell leaves the bar text empty, so no line is reserved
  // for it.
  const bool barLine = anyBar && data.simulated;
  // 6 points of padding and 11 per line: 17 for a value alone, 39 with a bar line and an exact
  // line.
  const double rowHeight = 6 + 11 * (1 + (barLine ? 1 : 0) + (exact ? 1 : 0));
  // Room for the heading and one row together, so the heading is not left alone at the foot of a
  // page.
  ensureRoom(page, 16 + rowHeight);
  tableHeading(page, columns);
  for (const ReportRow& row : data.rows) {
    for (int k = 1; k <= (bySource ? data.sources : 1); ++k) {
      bool pageTop = false;
      if (page.y + rowHeight > kPdfPageHeight - kPdfMargin) {
        // A whole page's height never fits below the top margin, so this request always breaks the
        // page.
        ensureRoom(page, kPdfPageHeight);  // a new page
        tableHeading(page, columns);
        pageTop = true;
      }
      cairo_t* cr = page.cr;
      const double base = page.y + 12;
      // The rate stands on the first source's row only, and is repeated at a page top so that a
      // group split between pages can still be read.
      if (k == 1 || pageTop) {
        setColour(cr, kInk);
        setFont(cr, 8.5, true);
        showText(cr, cellRight(columns, 0), base, formatRate(row.rate), Align::right);
      }
      // Column 0 is the rate; from here c must step past each column in the order tableColumns
      // added them.
      std::size_t c = 1;
      if (bySource) {
        setColour(cr, kInk);
        setFont(cr, 8.5);
        showText(cr, cellRight(columns, c++), base, std::to_string(k), Align::right);
        tableCell(cr, row.P[k], data.simulated, barLine, cellRight(columns, c++), base);
        tableCell(cr, row.M[k], data.simulated, barLine, cellRight(columns, c++), base);
        if (data.timeAndUse) {
          tableCell(cr, row.T[k], data.simulated, barLine, cellRight(columns, c++), base);
          if (k == 1 || pageTop) tableCell(cr, row.U, data.simulated, barLine, cellRight(columns, c), base);
          // Steps past U even on rows that leave it blank, so that c ends on the capped column.
          ++c;
        }
      } else {
        for (int j = 1; j <= data.sources; ++j) tableCell(cr, row.P[j], data.simulated, barLine, cellRight(columns, c++), base);
        for (int j = 1; j <= data.sources; ++j) tableCell(cr, row.M[j], data.simulated, barLine, cellRight(columns, c++), base);
      }
      // The count belongs to the whole rate, so it follows the same once-per-group rule as the
      // rate. By now c is the index after the last quantity, for example 7 with three sources in
      // one row.
      if (capped && (k == 1 || pageTop)) {
        setColour(cr, kInk);
        setFont(cr, 8.5);
        showText(cr, cellRight(columns, c), base, formatCapped(row), Align::right);
      }
      page.y += rowHeight;
      // With a row per source, the line is drawn only after the last source and so encloses the
      // group of one rate.
      if (!bySource || k == data.sources) rule(cr, page.y);
    }
  }
  page.y += 6;
}

}  // namespace

void renderReportPdf(const ReportData& data, std::string& pdf) {
  pdf.clear();
  // Declared before the document so that it outlives it: cairo may hand over bytes until the
  // surface is finished.
  CairoSink sink{&pdf, false};
  CairoDocument document(cairo_pdf_surface_create_for_stream(appendToSink, &sink, kPdfPageWidth, kPdfPageHeight));
  cairo_pdf_surface_set_metadata(document.surface, CAIRO_PDF_METADATA_TITLE, data.title.c_str());
  cairo_t* cr = document.cr;
  PdfPage page{cr, kPdfMargin};

  paragraph(page, data.title, 15, kInk, kPdfMargin, kPdfContentWidth, true);
  if (!data.model.empty()) paragraph(page, data.model, 10, kGrey);

  heading(page, "What was run");
  for (const auto& [label, value] : data.facts) {
    // Label and value start at the same height in two columns, 140 points wide and from 150 on. On
    // one page, a one-line label takes 12.15 points and a two-line value 24.3, and the next fact
    // starts below the longer.
    const double top = page.y;
    paragraph(page, label, 9, kGrey, kPdfMargin, 140);
    const double afterLabel = page.y;
    page.y = top;
    paragraph(page, value, 9, kInk, kPdfMargin + 150, kPdfContentWidth - 150);
    page.y = std::max(page.y, afterLabel);
  }

  heading(page, "Charts");
  chart(page, data, ReportQuantity::P);
  chart(page, data, ReportQuantity::M);

  heading(page, "Results");
  table(page, data);
  // Each further sentence is added under a condition on the data, so the notes explain only what
  // this report can contain.
  std::string notes = std::string(pNote(data)) + " M: the mean waiting time per arrived request.";
  if (data.timeAndUse) notes += std::string(" ") + kTimeAndUseNote;
  if (data.simulated && !data.barMeaning.empty()) notes += " ±: " + data.barMeaning + ".";
  if (reportHasExact(data)) notes += " exact: the exact stationary value.";
  if (reportShowsCapped(data)) {
    notes += " Capped: realizations that ended at the event cap before their stopping rule was met; their points are drawn hollow.";
  }
  paragraph(page, notes, 8, kGrey);

  // ensureRoom emits a page only when a further block needs a new one, so the last page has to be
  // emitted here, before the document is finished.
  cairo_show_page(cr);
  document.finish(sink);
}
