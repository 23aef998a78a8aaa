// The software framebuffer: 640×480 palette indices and the drawing state
// that belongs to the display as a whole.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics.h"

struct Framebuffer {
  std::uint8_t pixels[kScreenHeight][kScreenWidth];  // colour numbers 0..15
  int color;          // drawing colour of lines, outlines and text
  int fillPattern;    // kEmptyFill or kSolidFill
  int fillColor;
  int lineThickness;  // kNormalWidth or kThickWidth
  int textFont;
  int textDirection;
  int textSize;
  bool discardDrawing;  // benchmarks only: drawing operations change nothing
};

Framebuffer& screen();

// A cleared screen in the state an opened display starts in: colour 15,
// solid fill in 15, lines 1 pixel wide, the 8×8 font; drawing enabled.
void resetFramebuffer(Framebuffer& frame);

// The framebuffer as the bytes of a 640×480 RGB PNG in the standard
// palette; false when libpng fails.
bool encodePng(const Framebuffer& frame, std::string& bytes);
// Writes those bytes as the file at `path` (a test's picture of a screen);
// false when the file cannot be written.
bool writePng(const Framebuffer& frame, const std::string& path);
