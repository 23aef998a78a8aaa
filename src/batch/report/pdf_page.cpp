// The pages of a report document.
#include "batch/report/pdf_page.h"

#include "batch/report/draw.h"

// Keeps the writing position inside the margins: a block that does not fit emits the current page
// and restarts at the top margin, and paragraphs ask for room line by line.
void ensureRoom(PdfPage& page, double height) {
  if (page.y + height <= kPdfPageHeight - kPdfMargin) return;
  cairo_show_page(page.cr);
  page.y = kPdfMargin;
}

void paragraph(PdfPage& page, const std::string& text, double size, unsigned colour, double left, double width,
               bool bold, double spacing) {
  // Set before wrapping, since wrapText is given no size and has only the context's font to
  // measure with.
  setFont(page.cr, size, bold);
  for (const std::string& line : wrapText(page.cr, text, width)) {
    ensureRoom(page, size * spacing);
    setColour(page.cr, colour);
    setFont(page.cr, size, bold);
    showText(page.cr, left, page.y + size, line);
    page.y += size * spacing;
  }
}
