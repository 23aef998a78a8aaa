// Cairo text and colour helpers of the report, on the toy text API with the
// DejaVu Sans face (fontconfig finds it where fonts-dejavu-core is installed).
#include "batch/report/draw.h"

#include <new>
#include <stdexcept>

// Carries cairo's output and errors into C++ and sets the report's text. Streamed bytes pass
// through appendToSink into the sink's string; CairoDocument::finish then closes context and
// surface, and checkCairoDocument turns their statuses and the sink's memory flag into an
// exception. The text helpers measure and draw with the font set on the context, so setFont has to
// come before textWidth, showText or wrapText.
cairo_status_t appendToSink(void* closure, const unsigned char* data, unsigned int length) {
  auto& sink = *static_cast<CairoSink*>(closure);
  try {
    sink.bytes->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    sink.outOfMemory = true;
    return CAIRO_STATUS_WRITE_ERROR;
  } catch (...) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

CairoDocument::~CairoDocument() {
  if (cr != nullptr) cairo_destroy(cr);
  if (surface != nullptr) cairo_surface_destroy(surface);
}

// The context's status is read before the context is destroyed, the surface's only after
// cairo_surface_finish, which sends the last bytes and can still fail. Both pointers are null
// before the check, so the destructor does not release them again when it throws.
void CairoDocument::finish(const CairoSink& sink) {
  const cairo_status_t drawing = cairo_status(cr);
  cairo_destroy(cr);
  cr = nullptr;
  cairo_surface_finish(surface);
  const cairo_status_t written = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  surface = nullptr;
  checkCairoDocument(drawing, written, sink);
}

void checkCairoDocument(cairo_status_t drawing, cairo_status_t surface, const CairoSink& sink) {
  // A drawing error takes precedence over the surface's. The sink's flag is asked separately
  // because cairo was told only of a write error.
  const cairo_status_t status = drawing != CAIRO_STATUS_SUCCESS ? drawing : surface;
  if (sink.outOfMemory || status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
}

void setColour(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void setFont(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kReportFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

void showText(cairo_t* cr, double x, double y, const std::string& text, Align align) {
  const double width = textWidth(cr, text);
  const double left = align == Align::left ? x : align == Align::centre ? x - width / 2 : x - width;
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, text.c_str());
}

std::vector<std::string> wrapText(cairo_t* cr, const std::string& text, double width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const std::string longer = line.empty() ? word : line + " " + word;
    // An empty line takes its word whatever the width, so a word that is too long is neither split
    // nor preceded by an empty line.
    if (!line.empty() && textWidth(cr, longer) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
