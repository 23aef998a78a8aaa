// The drawing operations of the display, rendered into the software
// framebuffer. Every operation clips to the screen pixel by pixel, so
// shapes partly or wholly off the screen are drawn as far as they show.
//
// Line widths: a 3-pixel line is the 1-pixel line together with its two
// neighbours across its major axis (rows above and below for a line that is
// mostly horizontal, columns left and right otherwise). A 3-pixel rectangle
// is the ring one pixel either side of its 1-pixel outline, corners filled.
// A 3-pixel circle is every pixel whose centre lies within 1.5 pixels of the
// circle of radius r: the outlines of radius r − 1, r and r + 1 alone would
// leave pinholes between them.
#include "platform/framebuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/font8x8.h"
#include "platform/graphics.h"

namespace {

Framebuffer gScreen{};

inline void plot(Framebuffer& fb, int x, int y, int color) {
  if (static_cast<unsigned>(x) < static_cast<unsigned>(kScreenWidth) &&
      static_cast<unsigned>(y) < static_cast<unsigned>(kScreenHeight)) {
    fb.pixels[y][x] = static_cast<std::uint8_t>(color);
  }
}

void fillRect(Framebuffer& fb, int x1, int y1, int x2, int y2, int color) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  y2 = std::min(y2, kScreenHeight - 1);
  if (x1 > x2 || y1 > y2) return;
  for (int y = y1; y <= y2; ++y) {
    std::memset(&fb.pixels[y][x1], color, static_cast<std::size_t>(x2 - x1 + 1));
  }
}

// Bresenham's line from (x1, y1) to (x2, y2), both ends included.
void thinLine(Framebuffer& fb, int x1, int y1, int x2, int y2, int color) {
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(fb, x1, y1, color);
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void circleOutline(Framebuffer& fb, int cx, int cy, int r, int color) {
  if (r < 0) return;
  int x = 0;
  int y = r;
  int d = 1 - r;
  while (x <= y) {
    plot(fb, cx + x, cy + y, color);
    plot(fb, cx - x, cy + y, color);
    plot(fb, cx + x, cy - y, color);
    plot(fb, cx - x, cy - y, color);
    plot(fb, cx + y, cy + x, color);
    plot(fb, cx - y, cy + x, color);
    plot(fb, cx + y, cy - x, color);
    plot(fb, cx - y, cy - x, color);
    ++x;
    if (d < 0) {
      d += 2 * x + 1;
    } else {
      --y;
      d += 2 * (x - y) + 1;
    }
  }
}

// The 3-pixel outline: the pixels (x, y) with |distance − r| < 1.5, tested
// exactly in integers as (2r − 3)² < 4(dx² + dy²) < (2r + 3)² (both sides
// are odd squares against a multiple of 4, so no pixel lies on a border).
void thickCircleOutline(Framebuffer& fb, int cx, int cy, int r, int color) {
  if (r < 0) return;
  const long long inner = 2LL * r - 3 < 0 ? -1 : (2LL * r - 3) * (2LL * r - 3);
  const long long outer = (2LL * r + 3) * (2LL * r + 3);
  const int reach = r + 1;
  const int dyFrom = std::max(-reach, -cy), dyTo = std::min(reach, kScreenHeight - 1 - cy);
  const int dxFrom = std::max(-reach, -cx), dxTo = std::min(reach, kScreenWidth - 1 - cx);
  for (int dy = dyFrom; dy <= dyTo; ++dy) {
    for (int dx = dxFrom; dx <= dxTo; ++dx) {
      const long long d4 = 4LL * (static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy);
      if (d4 > inner && d4 < outer) plot(fb, cx + dx, cy + dy, color);
    }
  }
}

}  // namespace

Framebuffer& screen() { return gScreen; }

// ---- Display ----------------------------------------------------------

void resetFramebuffer(Framebuffer& fb) {
  std::memset(fb.pixels, 0, sizeof fb.pixels);
  fb.color = 15;
  fb.fillPattern = kSolidFill;
  fb.fillColor = 15;
  fb.lineThickness = kNormalWidth;
  fb.textFont = 0;
  fb.textDirection = 0;
  fb.textSize = 1;
  fb.discardDrawing = false;
}

void InitGraph(std::int16_t& graphDriver, std::int16_t& graphMode, const char* /*driverPath*/) {
  resetFramebuffer(gScreen);
  // Detection always finds the one adapter there is: 640×480 in 16 colours.
  graphDriver = 9;
  graphMode = 2;
  currentBackend().openDisplay();
}

void CloseGraph() { currentBackend().closeDisplay(); }

void ClrScr() { currentBackend().clearTextScreen(); }

// ---- Settings ---------------------------------------------------------

void SetColor(int color) { gScreen.color = color & 15; }
int GetColor() { return gScreen.color; }

void SetFillStyle(int pattern, int color) {
  gScreen.fillPattern = pattern == kEmptyFill ? kEmptyFill : kSolidFill;
  gScreen.fillColor = color & 15;
}

void SetLineStyle(int /*style*/, unsigned /*pattern*/, int thickness) {
  gScreen.lineThickness = thickness == kThickWidth ? kThickWidth : kNormalWidth;
}

void SetTextStyle(int font, int direction, int size) {
  gScreen.textFont = font;
  gScreen.textDirection = direction;
  gScreen.textSize = size;
}

// ---- Drawing ----------------------------------------------------------

void ClearDevice() {
  if (gScreen.discardDrawing) return;
  std::memset(gScreen.pixels, 0, sizeof gScreen.pixels);
}

void Bar(int x1, int y1, int x2, int y2) {
  Framebuffer& fb = gScreen;
  if (fb.discardDrawing) return;
  fillRect(fb, x1, y1, x2, y2, fb.fillPattern == kEmptyFill ? 0 : fb.fillColor);
}

void Line(int x1, int y1, int x2, int y2) {
  Framebuffer& fb = gScreen;
  if (fb.discardDrawing) return;
  thinLine(fb, x1, y1, x2, y2, fb.color);
  if (fb.lineThickness == kThickWidth) {
    if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
      thinLine(fb, x1, y1 - 1, x2, y2 - 1, fb.color);
      thinLine(fb, x1, y1 + 1, x2, y2 + 1, fb.color);
    } else {
      thinLine(fb, x1 - 1, y1, x2 - 1, y2, fb.color);
      thinLine(fb, x1 + 1, y1, x2 + 1, y2, fb.color);
    }
  }
}

void Rectangle(int x1, int y1, int x2, int y2) {
  Framebuffer& fb = gScreen;
  if (fb.discardDrawing) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int w = fb.lineThickness == kThickWidth ? 1 : 0;
  fillRect(fb, x1 - w, y1 - w, x2 + w, y1 + w, fb.color);  // top
  fillRect(fb, x1 - w, y2 - w, x2 + w, y2 + w, fb.color);  // bottom
  fillRect(fb, x1 - w, y1 - w, x1 + w, y2 + w, fb.color);  // left
  fillRect(fb, x2 - w, y1 - w, x2 + w, y2 + w, fb.color);  // right
}

void Circle(int x, int y, int radius) {
  Framebuffer& fb = gScreen;
  if (fb.discardDrawing) return;
  if (fb.lineThickness == kThickWidth) {
    thickCircleOutline(fb, x, y, radius, fb.color);
  } else {
    circleOutline(fb, x, y, radius, fb.color);
  }
}

void PutPixel(int x, int y, int color) {
  if (gScreen.discardDrawing) return;
  plot(gScreen, x, y, color & 15);
}

void OutTextXY(int x, int y, std::string_view text) {
  Framebuffer& fb = gScreen;
  if (fb.discardDrawing) return;
  const auto color = static_cast<std::uint8_t>(fb.color);
  for (unsigned char code : text) {
    const std::uint8_t* glyph = kFont8x8[code];
    if (x >= 0 && x + 7 < kScreenWidth && y >= 0 && y + 7 < kScreenHeight) {
      for (int row = 0; row < 8; ++row) {
        std::uint8_t bits = glyph[row];
        std::uint8_t* line = &fb.pixels[y + row][x];
        for (int col = 0; bits != 0; ++col, bits = static_cast<std::uint8_t>(bits << 1)) {
          if (bits & 0x80) line[col] = color;
        }
      }
    } else {
      for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
          if (glyph[row] & (0x80 >> col)) plot(fb, x + col, y + row, color);
        }
      }
    }
    x += 8;
  }
}
