// A model of the screen a parameter-entry test expects, painted from the
// coordinates and colours of the screens themselves; compare it with
// expectFrameEquals(expected.frame()).
#pragma once

#include <cstring>
#include <memory>
#include <string_view>

#include "platform/font8x8.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"

class ExpectedScreen {
 public:
  explicit ExpectedScreen(int background = 0) : frame_(std::make_unique<Framebuffer>()) {
    std::memset(frame_->pixels, background, sizeof frame_->pixels);
  }

  // Corners included, clipped to the screen.
  void fill(int x1, int y1, int x2, int y2, int color) {
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) put(x, y, color);
    }
  }

  // A rectangle drawn 3 pixels wide: the ring from (x1 − 1, y1 − 1) to
  // (x2 + 1, y2 + 1) whose inner edge is (x1 + 1, y1 + 1)–(x2 − 1, y2 − 1).
  void thickFrame(int x1, int y1, int x2, int y2, int color) {
    for (int y = y1 - 1; y <= y2 + 1; ++y) {
      for (int x = x1 - 1; x <= x2 + 1; ++x) {
        const bool inside = x > x1 + 1 && x < x2 - 1 && y > y1 + 1 && y < y2 - 1;
        if (!inside) put(x, y, color);
      }
    }
  }

  // The glyph pixels of an 8×8 text; the background shows through.
  void text(int x, int y, std::string_view cp866, int color) {
    for (unsigned char code : cp866) {
      for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
          if (kFont8x8[code][row] & (0x80 >> col)) put(x + col, y + row, color);
        }
      }
      x += 8;
    }
  }

  const Framebuffer& frame() const { return *frame_; }

 private:
  void put(int x, int y, int color) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
      frame_->pixels[y][x] = static_cast<std::uint8_t>(color);
    }
  }
  std::unique_ptr<Framebuffer> frame_;
};

// Paints the whole screen in one colour, so a test can see what was drawn
// and what was cleared to black.
inline void paintScreen(int color) { std::memset(screen().pixels, color, sizeof screen().pixels); }
