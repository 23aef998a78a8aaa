// The drawing operations, pixel by pixel: each case draws on a black screen
// and is compared with a frame built from the geometry alone.
#include <cmath>
#include <functional>
#include <vector>

#include "platform/cp866.h"
#include "platform/font8x8.h"
#include "platform/graphics.h"
#include "support/screen_test.h"

namespace {

// The 1-pixel circle: in each eighth, the pixel nearest to the true circle
// in every column (x ≤ y), reflected to the other seven eighths.
void expectCircle(ExpectedFrame& e, int cx, int cy, int r, int color) {
  // Walks one eighth from the top of the circle until x passes y. With r = 3 the rows are 3 for x
  // = 0, 3 for x = 1 (the root of 8 is 2.83) and 2 for x = 2; at x = 3 the row is 0 and the loop
  // ends.
  for (int x = 0; x <= r; ++x) {
    const int y = static_cast<int>(std::floor(std::sqrt(double(r) * r - double(x) * x) + 0.5));
    if (x > y) break;
    // The pair and its swap, each with four sign choices, give the eight reflections. On the axes
    // and the diagonal some of them coincide, which only sets the same pixel to the same colour
    // again.
    for (auto [a, b] : {std::pair{x, y}, std::pair{y, x}}) {
      e.set(cx + a, cy + b, color);
      e.set(cx - a, cy + b, color);
      e.set(cx + a, cy - b, color);
      e.set(cx - a, cy - b, color);
    }
  }
}

// The 3-pixel circle: every pixel whose centre lies within 1.5 of the circle.
void expectThickCircle(ExpectedFrame& e, int cx, int cy, int r, int color) {
  // A pixel of the ring lies less than 1.5 beyond r, so a margin of 2 around the circle misses
  // none. The comparison is strict: a centre exactly 1.5 away stays unset.
  for (int y = cy - r - 2; y <= cy + r + 2; ++y)
    for (int x = cx - r - 2; x <= cx + r + 2; ++x)
      if (std::abs(std::hypot(double(x - cx), double(y - cy)) - r) < 1.5) e.set(x, y, color);
}

// One row of the table: draw goes through the real drawing calls, while expect builds the same
// picture from plain fills and points, so an error in a drawing routine cannot repeat itself in
// the expectation.
struct DrawCase {
  const char* name;
  std::function<void()> draw;
  std::function<void(ExpectedFrame&)> expect;
};

// The nearest pixel row of the line from (0, 0) to (7, 3) at column x; the
// odd run keeps every column clear of a tie.
int shallowY(int x) { return static_cast<int>(std::floor(3.0 * x / 7.0 + 0.5)); }

// Two characters, converted once from UTF-8 to the CP866 codes that index the glyph table; as text
// they cover 16 by 8 pixels.
const std::string& zheA() {
  static const std::string text = toCp866("ЖA");
  return text;
}

// Each case starts from a reset screen and sets the colours it draws with. Cases that set no line
// style expect lines one pixel wide, so they rely on the reset to undo the thick lines of earlier
// cases.
const std::vector<DrawCase>& drawCases() {
  static const std::vector<DrawCase> cases = {
      // ---- Bar ----
      {"bar includes both corners", [] { SetFillStyle(kSolidFill, 4); Bar(10, 20, 30, 25); },
       [](ExpectedFrame& e) { e.fill(10, 20, 30, 25, 4); }},
      {"bar of one pixel", [] { SetFillStyle(kSolidFill, 9); Bar(5, 5, 5, 5); },
       [](ExpectedFrame& e) { e.set(5, 5, 9); }},
      {"empty fill paints the background whatever its colour",
       [] {
         // The screen is first painted in colour 2, since a black bar on a black screen would
         // prove nothing. Colour 14 must not show up anywhere.
         SetFillStyle(kSolidFill, 2);
         Bar(0, 0, 639, 479);
         SetFillStyle(kEmptyFill, 14);
         Bar(100, 100, 200, 150);
       },
       [](ExpectedFrame& e) {
         e.fill(0, 0, 639, 479, 2);
         e.fill(100, 100, 200, 150, 0);
       }},
      {"bar clipped at every edge",
       [] {
         SetFillStyle(kSolidFill, 5);
         Bar(-10, -10, 3, 2);
         Bar(630, 470, 700, 500);
         // Column 640 is one past the last, so this bar has to stop at 639 and not run on into the
         // next row.
         Bar(0, 10, 640, 12);
       },
       [](ExpectedFrame& e) {
         e.fill(0, 0, 3, 2, 5);
         e.fill(630, 470, 639, 479, 5);
         e.fill(0, 10, 639, 12, 5);
       }},
      {"bar wholly off the screen",
       [] {
         // The bars begin one column past the right edge, end one pixel before the top-left corner
         // and begin one row below the bottom, the nearest positions that must draw nothing.
         SetFillStyle(kSolidFill, 5);
         Bar(640, 10, 800, 20);
         Bar(-20, -20, -1, -1);
         Bar(10, 480, 20, 490);
       },
       [](ExpectedFrame&) {}},

      // ---- Rectangle ----
      {"rectangle outline includes its corners", [] { SetColor(11); Rectangle(10, 10, 20, 15); },
       [](ExpectedFrame& e) {
         e.fill(10, 10, 20, 10, 11);
         e.fill(10, 15, 20, 15, 11);
         e.fill(10, 10, 10, 15, 11);
         e.fill(20, 10, 20, 15, 11);
       }},
      {"thick rectangle is three pixels across its outline",
       [] {
         SetColor(11);
         SetLineStyle(kSolidLine, 0, kThickWidth);
         Rectangle(10, 10, 20, 15);
       },
       [](ExpectedFrame& e) {
         // The outline grows by one pixel both ways: its left side covers columns 9 to 11 and its
         // right side 19 to 21. The hole is therefore 12 to 18 by 12 to 13, and must be cut after
         // the outer block is filled.
         e.fill(9, 9, 21, 16, 11);
         e.fill(12, 12, 18, 13, 0);
       }},

      // ---- Line ----
      {"horizontal line includes both end points", [] { SetColor(14); Line(5, 7, 15, 7); },
       [](ExpectedFrame& e) { e.fill(5, 7, 15, 7, 14); }},
      {"vertical line drawn upwards", [] { SetColor(14); Line(3, 20, 3, 10); },
       [](ExpectedFrame& e) { e.fill(3, 10, 3, 20, 14); }},
      {"diagonal line", [] { SetColor(12); Line(0, 0, 5, 5); },
       [](ExpectedFrame& e) {
         for (int i = 0; i <= 5; ++i) e.set(i, i, 12);
       }},
      {"line of one point", [] { SetColor(12); Line(8, 8, 8, 8); }, [](ExpectedFrame& e) { e.set(8, 8, 12); }},
      {"shallow line takes the nearest pixel of every column", [] { SetColor(7); Line(0, 0, 7, 3); },
       [](ExpectedFrame& e) {
         // The rows for x = 0 to 7 are 0, 0, 1, 1, 2, 2, 3, 3.
         for (int x = 0; x <= 7; ++x) e.set(x, shallowY(x), 7);
       }},
      {"shallow line drawn backwards gives the same pixels", [] { SetColor(7); Line(7, 3, 0, 0); },
       [](ExpectedFrame& e) {
         for (int x = 0; x <= 7; ++x) e.set(x, shallowY(x), 7);
       }},
      {"steep line takes the nearest pixel of every row", [] { SetColor(7); Line(10, 0, 13, 7); },
       [](ExpectedFrame& e) {
         // The same slope with the axes exchanged, so shallowY gives the column offset for each
         // row.
         for (int y = 0; y <= 7; ++y) e.set(10 + shallowY(y), y, 7);
       }},
      {"thick horizontal line is three rows",
       [] {
         SetColor(13);
         SetLineStyle(kSolidLine, 0, kThickWidth);
         Line(5, 10, 15, 10);
       },
       [](ExpectedFrame& e) { e.fill(5, 9, 15, 11, 13); }},
      {"thick vertical line is three columns",
       [] {
         SetColor(13);
         SetLineStyle(kSolidLine, 0, kThickWidth);
         Line(20, 5, 20, 15);
       },
       [](ExpectedFrame& e) { e.fill(19, 5, 21, 15, 13); }},
      {"line width 1 again after a thick one",
       [] {
         SetColor(13);
         SetLineStyle(kSolidLine, 0, kThickWidth);
         SetLineStyle(kSolidLine, 0, kNormalWidth);
         Line(5, 10, 15, 10);
       },
       [](ExpectedFrame& e) { e.fill(5, 10, 15, 10, 13); }},
      {"lines clipped at the edges",
       [] {
         SetColor(10);
         Line(-5, 3, 5, 3);
         Line(635, 100, 650, 100);
         Line(-3, 470, 5, 478);
         Line(700, 10, 800, 10);
       },
       [](ExpectedFrame& e) {
         e.fill(0, 3, 5, 3, 10);
         e.fill(635, 100, 639, 100, 10);
         // The line from (-3, 470) keeps its slope when cut: it enters the screen at (0, 473), not
         // at a start point moved to the edge.
         for (int x = 0; x <= 5; ++x) e.set(x, 473 + x, 10);
       }},

      // ---- Circle ----
      {"circles of radius 0, 1, 3, 10 and 25",
       [] {
         SetColor(15);
         Circle(50, 50, 0);
         Circle(100, 50, 1);
         Circle(150, 50, 3);
         Circle(200, 50, 10);
         Circle(300, 100, 25);
       },
       [](ExpectedFrame& e) {
         e.set(50, 50, 15);
         expectCircle(e, 100, 50, 1, 15);
         expectCircle(e, 150, 50, 3, 15);
         expectCircle(e, 200, 50, 10, 15);
         expectCircle(e, 300, 100, 25, 15);
       }},
      {"thick circles are three pixels wide without pinholes",
       [] {
         SetColor(12);
         SetLineStyle(kSolidLine, 0, kThickWidth);
         // At radius 2 the ring nearly closes: only the centre pixel, 2 away from the circle,
         // stays black.
         Circle(50, 50, 2);
         Circle(100, 50, 5);
         Circle(200, 80, 20);
       },
       [](ExpectedFrame& e) {
         expectThickCircle(e, 50, 50, 2, 12);
         expectThickCircle(e, 100, 50, 5, 12);
         expectThickCircle(e, 200, 80, 20, 12);
       }},
      {"circle clipped at the corners",
       [] {
         SetColor(3);
         Circle(2, 2, 10);
         Circle(637, 477, 10);
       },
       [](ExpectedFrame& e) {
         // Parts of both circles fall outside the screen, so this relies on ExpectedFrame dropping
         // such points.
         expectCircle(e, 2, 2, 10, 3);
         expectCircle(e, 637, 477, 10, 3);
       }},

      // ---- PutPixel ----
      {"pixels at the corners and off the screen",
       [] {
         PutPixel(0, 0, 15);
         PutPixel(639, 479, 9);
         // In a frame stored row by row, an unchecked (-1, 5) would land on (639, 4) and (640, 5)
         // on (0, 6).
         PutPixel(-1, 5, 3);
         PutPixel(640, 5, 3);
         PutPixel(5, -1, 3);
         PutPixel(5, 480, 3);
       },
       [](ExpectedFrame& e) {
         e.set(0, 0, 15);
         e.set(639, 479, 9);
       }},

      // ---- OutTextXY ----
      {"text placed by its top-left corner, 8 pixels per character",
       [] {
         SetColor(14);
         OutTextXY(16, 24, zheA());
       },
       [](ExpectedFrame& e) { e.text(16, 24, zheA(), 14); }},
      {"text leaves the pixels between its strokes as they were",
       [] {
         SetFillStyle(kSolidFill, 1);
         Bar(10, 10, 40, 25);
         SetColor(7);
         // The text lies wholly inside the bar, so a glyph that painted its background would wipe
         // out pixels of colour 1.
         OutTextXY(12, 14, zheA());
       },
       [](ExpectedFrame& e) {
         e.fill(10, 10, 40, 25, 1);
         e.text(12, 14, zheA(), 7);
       }},
      {"text drawn again in colour 0 erases it",
       [] {
         SetColor(14);
         OutTextXY(100, 100, zheA());
         SetColor(0);
         OutTextXY(100, 100, zheA());
       },
       [](ExpectedFrame&) {}},
      {"text clipped at the edges",
       [] {
         SetColor(10);
         // Only the top-left 4 by 4 pixels of the first character fit; the second would begin at
         // column 644. The next call shows the right half of its first character and the whole
         // second one.
         OutTextXY(636, 476, zheA());
         OutTextXY(-4, 0, zheA());
       },
       [](ExpectedFrame& e) {
         e.text(636, 476, zheA(), 10);
         e.text(-4, 0, zheA(), 10);
       }},
  };
  return cases;
}

class FramebufferTest : public HeadlessScreenTest {};

TEST_F(FramebufferTest, DrawingOperationsSetExactlyTheirPixels) {
  for (const DrawCase& c : drawCases()) {
    SCOPED_TRACE(c.name);
    // Clears the pixels and settings left by the previous case, so the cases do not depend on
    // their order.
    resetScreen();
    c.draw();
    ExpectedFrame expected;
    c.expect(expected);
    expectFrameEquals(expected);
  }
}

TEST_F(FramebufferTest, ClearDeviceBlanksTheScreenAndKeepsTheSettings) {
  SetFillStyle(kSolidFill, 4);
  Bar(0, 0, 639, 479);
  SetColor(14);
  SetLineStyle(kSolidLine, 0, kThickWidth);
  ClearDevice();
  // The current fill is still solid colour 4, so a clear that used it would fail here.
  expectRegionColor(0, 0, 639, 479, 0);
  EXPECT_EQ(GetColor(), 14);
  EXPECT_EQ(screen().fillPattern, kSolidFill);
  EXPECT_EQ(screen().fillColor, 4);
  EXPECT_EQ(screen().lineThickness, kThickWidth);
}

TEST_F(FramebufferTest, InitGraphOpensABlankScreenWithThinSolidLines) {
  // Leaves a painted screen and a thick line style behind, so that the checks below show InitGraph
  // resetting both.
  SetFillStyle(kSolidFill, 4);
  Bar(0, 0, 639, 479);
  SetLineStyle(kSolidLine, 0, kThickWidth);
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  InitGraph(driver, mode, "");
  EXPECT_TRUE(backend.displayOpen());
  expectRegionColor(0, 0, 639, 479, 0);
  SetColor(15);
  Line(10, 10, 20, 10);
  // Columns 10 to 20 on one row are 11 pixels; a line still three pixels thick would count 33.
  EXPECT_EQ(countColor(0, 0, 639, 479, 15), 11);
  CloseGraph();
  EXPECT_FALSE(backend.displayOpen());
}

}  // namespace
