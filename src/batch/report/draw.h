// Small cairo helpers shared by the report chart and the report PDF: colours
// as 0xRRGGBB, the report's font, and text placed by its baseline, aligned
// and wrapped to a width.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

// The text face of every report text.
constexpr const char* kReportFont = "DejaVu Sans";

enum class Align { left, centre, right };

void setColour(cairo_t* cr, unsigned rgb);
void setFont(cairo_t* cr, double size, bool bold = false);
double textWidth(cairo_t* cr, const std::string& text);
// Text with its baseline at y, placed at x by its left end, centre or right end.
void showText(cairo_t* cr, double x, double y, const std::string& text, Align align = Align::left);
// The words of `text` in lines no wider than `width` (a longer word stands alone).
std::vector<std::string> wrapText(cairo_t* cr, const std::string& text, double width);

// Where cairo streams a document: appended to `bytes`. Cairo calls the sink
// from its C code, which an exception must never cross, so running out of
// memory there is told back to cairo as a write error and kept here.
struct CairoSink {
  std::string* bytes;
  bool outOfMemory;
};
cairo_status_t appendToSink(void* closure, const unsigned char* data, unsigned int length);

// A surface and its drawing context, destroyed when it goes, so that an
// exception out of the drawing (std::bad_alloc in our code) leaks neither.
struct CairoDocument {
  cairo_surface_t* surface;
  cairo_t* cr;
  CairoDocument(cairo_surface_t* s) : surface(s), cr(cairo_create(s)) {}
  ~CairoDocument();
  CairoDocument(const CairoDocument&) = delete;
  CairoDocument& operator=(const CairoDocument&) = delete;
  // Ends the drawing and the surface (a stream gets its last bytes) and
  // checks the document is whole, as checkCairoDocument.
  void finish(const CairoSink& sink);
};
// Checks that a document cairo drew and streamed is whole: throws
// std::bad_alloc when the sink or cairo ran out of memory, and
// std::runtime_error with cairo's words for any other failure of the
// drawing or the surface (the callers catch both; see writeMadeFile).
void checkCairoDocument(cairo_status_t drawing, cairo_status_t surface, const CairoSink& sink);
