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
