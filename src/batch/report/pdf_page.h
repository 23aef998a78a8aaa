// An A4 document written top to bottom in points, as the report's PDF and
// the study's are: the writing position, a new page whenever the next
// block would pass the bottom margin, wrapped text and a chart across the
// width between the margins.
#pragma once

#include <cairo.h>

#include <string>

#include "batch/report/chart.h"

constexpr double kPdfPageWidth = 595.276;   // A4, 210 mm in points
constexpr double kPdfPageHeight = 841.890;  // 297 mm
constexpr double kPdfMargin = 40;
constexpr double kPdfContentWidth = kPdfPageWidth - 2 * kPdfMargin;

struct PdfPage {
  cairo_t* cr;
  double y;  // the top of the free space on the page
};

// Starts a new page unless `height` more fits above the bottom margin.
void ensureRoom(PdfPage& page, double height);

// `text` wrapped to `width` from `left`, in lines `spacing` × `size` apart,
// each line on the page it fits on.
void paragraph(PdfPage& page, const std::string& text, double size, unsigned colour, double left = kPdfMargin,
               double width = kPdfContentWidth, bool bold = false, double spacing = 1.35);

// A drawing of the chart's size (kChartWidth × kChartHeight) scaled to the
// content width, with 8 points below it; `draw(cr)` draws it at the origin.
template <typename Draw>
void chartBlock(PdfPage& page, Draw draw) {
  const double scale = kPdfContentWidth / kChartWidth;
  ensureRoom(page, kChartHeight * scale + 8);
  cairo_save(page.cr);
  cairo_translate(page.cr, kPdfMargin, page.y);
  cairo_scale(page.cr, scale, scale);
  draw(page.cr);
  cairo_restore(page.cr);
  page.y += kChartHeight * scale + 8;
}
