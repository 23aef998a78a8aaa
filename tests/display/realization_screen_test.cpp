// The realization screen to the pixel: frames, marks, axis labels, the start
// prompt and the title, the label boxes and the points of the live plot.
#include "display/realization_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "display/recording_backend.h"
#include "platform/cp866.h"
#include "platform/font8x8.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "support/screen_test.h"

namespace {

const std::string& title() {
  static const std::string text = toCp866("Реализация с лямбда(прибора) =");
  return text;
}

// The screen as its coordinates give it, painted independently of the code.
class PaintedScreen {
 public:
  PaintedScreen() : frame_(std::make_unique<Framebuffer>()) { std::memset(frame_->pixels, 0, sizeof frame_->pixels); }
  void fill(int x1, int y1, int x2, int y2, int color) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) frame_->pixels[y][x] = static_cast<std::uint8_t>(color);
  }
  void text(int x, int y, std::string_view cp866, int color) {
    for (unsigned char code : cp866) {
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
          if (kFont8x8[code][row] & (0x80 >> col)) frame_->pixels[y + row][x + col] = static_cast<std::uint8_t>(color);
      x += 8;
    }
  }
  const Framebuffer& frame() const { return *frame_; }

 private:
  std::unique_ptr<Framebuffer> frame_;
};

// The realization screen of device rate 20 once the title is up.
PaintedScreen expectedScreenAtRate20() {
  PaintedScreen s;
  const int tops[] = {20, 170, 320};
  const int bottoms[] = {150, 300, 450};
  for (int p = 0; p < 3; ++p) {
    s.fill(20, tops[p], 620, tops[p], 15);
    s.fill(20, bottoms[p], 620, bottoms[p], 15);
    s.fill(20, tops[p], 20, bottoms[p], 15);
    s.fill(620, tops[p], 620, bottoms[p], 15);
    for (int x : {120, 220, 320, 420, 520}) s.fill(x, bottoms[p] - 5, x, bottoms[p] + 5, 15);
  }
  for (int y : {52, 85, 118, 202, 235, 268, 352, 385, 418}) s.fill(17, y, 23, y, 15);
  for (int row : {158, 308, 458}) {
    s.text(110, row, "400", 15);
    s.text(210, row, "800", 15);
    s.text(310, row, "1200", 15);
    s.text(410, row, "1600", 15);
    s.text(510, row, "2000", 15);
  }
  s.text(10, 20, "1", 15);
  s.text(10, 170, "1", 15);
  s.text(10, 320, "1", 15);
  s.text(25, 25, "P1", 15);
  s.text(25, 175, "P2", 15);
  s.text(25, 325, "P3", 15);
  s.text(185, 3, title() + " 20.00", 15);
  return s;
}

class RealizationScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = setBackend(&backend);
    resetScreen();
  }
  void TearDown() override { setBackend(previous_); }

  RecordingBackend backend;
  PlotState plot{};

 private:
  Backend* previous_ = nullptr;
};

// No key is read when the prompt is not armed (the empty script would throw),
// and the label boxes stay empty until the first point.
TEST_F(RealizationScreenTest, FramesMarksLabelsAndTitle) {
  screen().pixels[300][300] = 9;  // the screen is cleared first
  SetLineStyle(kSolidLine, 0, kThickWidth);
  drawRealizationScreen(20.0L, plot);
  expectFrameEquals(expectedScreenAtRate20().frame());
  EXPECT_EQ(plot.awaitStart, 0);
}

// Only Enter passes the prompt; it shows while the screen waits and is
// erased in colour 0 before the title goes up in its place.
TEST_F(RealizationScreenTest, StartPromptWaitsForEnterThenMakesWayForTheTitle) {
  const std::string prompt = toCp866("Нажмите ВВОД для начала моделирования");
  bool promptAlone = false;  // the band holds the prompt and nothing else
  backend.onReadKey = [&] {
    promptAlone = textPixelsMatch(185, 3, prompt, 15, 0) &&
                  countColor(0, 0, 639, 19, 15) == countColor(185, 3, 185 + 8 * 37 - 1, 10, 15);
  };
  backend.pressKeys({kKeyEsc, 'x', kKeyExtended, kScanDown, ' ', kKeyEnter, 'z'});
  plot.awaitStart = 1;
  drawRealizationScreen(20.0L, plot);
  EXPECT_TRUE(promptAlone);
  EXPECT_EQ(backend.keysLeft(), 1u);  // the key after Enter is not taken
  EXPECT_EQ(plot.awaitStart, 0);
  expectFrameEquals(expectedScreenAtRate20().frame());
}

TEST_F(RealizationScreenTest, TitleCarriesTheRateInSixCharacters) {
  struct Row {
    double rate;
    const char* text;
  };
  for (const Row row : {Row{20.0, " 20.00"}, Row{1234.5, "1234.5"}, Row{100.0, "100.00"}, Row{5.125, "  5.13"}}) {
    SCOPED_TRACE(row.text);
    drawRealizationScreen(row.rate, plot);
    EXPECT_TRUE(textPixelsMatch(185, 3, title() + row.text, 15, 0));
    EXPECT_EQ(countColor(185 + 8 * 36, 0, 639, 19, 15), 0);
  }
}

TEST_F(RealizationScreenTest, LabelBoxShowsBothMeasuresAndIsWipedEachTime) {
  plotRealizationPoint(2, 0.5L, 0.05L, 10.0L, plot);
  EXPECT_TRUE(textPixelsMatch(550, 175, toCp866("бP=10.000"), 15, 0));
  EXPECT_TRUE(textPixelsMatch(550, 185, toCp866("бM=0.050"), 15, 0));
  expectRegionColor(550, 183, 619, 184, 0);
  expectRegionColor(550, 193, 619, 195, 0);
  EXPECT_EQ(GetColor(), 15);

  // A longer text, then a shorter one: nothing of the first remains.
  plotRealizationPoint(2, 0.5L, 123.4567L, 0.0995L, plot);
  EXPECT_TRUE(textPixelsMatch(550, 185, toCp866("бM=123.45"), 15, 0));
  plotRealizationPoint(2, 0.5L, 0.05L, 0.05L, plot);
  EXPECT_TRUE(textPixelsMatch(550, 175, toCp866("бP=0.050"), 15, 0));
  EXPECT_TRUE(textPixelsMatch(550, 185, toCp866("бM=0.050"), 15, 0));
  expectRegionColor(550 + 8 * 8, 175, 619, 195, 0);
  EXPECT_EQ(plot.pointCount[2], 3);
  EXPECT_EQ(plot.pointCount[1] + plot.pointCount[3], 0);
}

// The same values again still erase the box: whatever was drawn into it in
// between goes, as at every update.
TEST_F(RealizationScreenTest, SameLabelsAgainStillWipeTheBox) {
  plotRealizationPoint(2, 0.5L, 0.05L, 10.0L, plot);
  SetFillStyle(kSolidFill, 14);
  Bar(550, 175, 619, 195);
  plotRealizationPoint(2, 0.5L, 0.05L, 10.0L, plot);
  EXPECT_TRUE(textPixelsMatch(550, 175, toCp866("бP=10.000"), 15, 0));
  EXPECT_TRUE(textPixelsMatch(550, 185, toCp866("бM=0.050"), 15, 0));
  EXPECT_EQ(countColor(550, 175, 619, 195, 14), 0);
  EXPECT_EQ(screen().fillPattern, kEmptyFill);
}

// Point n in column 20 + n; past column 639 nothing is drawn, and the column
// is not wrapped round to the left edge either.
TEST_F(RealizationScreenTest, PointColumnsUpToTheScreenEdge) {
  struct Row {
    std::int32_t pointsBefore;
    int column;  // -1: not drawn
  };
  const Row rows[] = {{0, 21}, {599, 620}, {605, 626}, {618, 639}, {619, -1}, {65515, -1}, {65535, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pointsBefore);
    resetScreen();
    plot.pointCount[2] = row.pointsBefore;
    // 130 × 0.25 = 32.5 goes to the even 32: row 299 − 32.
    plotRealizationPoint(2, 0.25L, 0.5L, 0.5L, plot);
    EXPECT_EQ(plot.pointCount[2], row.pointsBefore + 1);
    if (row.column < 0) {
      EXPECT_EQ(countColor(0, 0, 639, 479, 12), 0);
    } else {
      expectPixelColor(row.column, 267, 12);
      EXPECT_EQ(countColor(0, 0, 639, 479, 12), 1);
    }
  }
}

TEST_F(RealizationScreenTest, PointsInPanelsOnTheirBaseAndTopRows) {
  plotRealizationPoint(1, 0.0L, 0.5L, 0.5L, plot);
  plotRealizationPoint(3, 1.0L, 0.5L, 0.5L, plot);
  expectPixelColor(21, 149, 11);  // P = 0 on the base row
  expectPixelColor(21, 319, 13);  // P = 1 one row above the frame's top edge
}

// Point 530 at P 0.9 (row 149 − 117 = 32) falls into the label box and stays
// until the next label update of its panel wipes it.
TEST_F(RealizationScreenTest, PointInsideTheLabelBoxIsWipedAtTheNextUpdate) {
  plot.pointCount[1] = 529;
  plotRealizationPoint(1, 0.9L, 0.5L, 0.5L, plot);
  expectPixelColor(550, 32, 11);
  plotRealizationPoint(1, 0.9L, 0.5L, 0.5L, plot);
  EXPECT_NE(screen().pixels[32][550], 11);
  expectPixelColor(551, 32, 11);
}

TEST_F(RealizationScreenTest, ClearPlotCountersLeavesTheStartFlag) {
  plot.pointCount[1] = 5, plot.pointCount[2] = 6, plot.pointCount[3] = 7;
  plot.awaitStart = 1;
  clearPlotCounters(plot);
  EXPECT_EQ(plot.pointCount[1] + plot.pointCount[2] + plot.pointCount[3], 0);
  EXPECT_EQ(plot.awaitStart, 1);
}

}  // namespace
