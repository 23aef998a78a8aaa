// The result charts, to the pixel: frame, ticks, axis labels, step labels,
// markers in their colours, the M labels, one key per chart, and the
// message in place of the charts when the results file cannot be shown.
#include "results/result_charts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp866.h"
#include "platform/keyboard.h"
#include "results/chart_scaling.h"
#include "results/results_file.h"
#include "support/scratch_directory.h"
#include "shell/program.h"
#include "support/screen_test.h"

namespace {

constexpr std::uint64_t kNever = UINT64_MAX;  // hidden from KeyPressed; ReadKey still takes it

// A table as the default sweep leaves it: eleven steps at 20..30 on columns
// 55..555, with the geometry the chart scaling gives.
ResultsTable defaultSweep() {
  ResultsTable t{};
  clearResults(t);
  t.count = 11;
  for (int i = 1; i <= 11; ++i) {
    t.rate[i] = 19 + i;
    for (int k = 1; k <= 3; ++k) {
      t.P[i][k] = (i - 1) / 10.0L;          // 0 .. 1 across the sweep
      t.M[i][k] = k * (12 - i) / 22.0L;     // source 1 at most 0.5
    }
  }
  ModelParams params{};
  setModelParams(100, 101, 92, 20, 1, 30, params);
  computeChartScaling(params, t);
  return t;
}

// The marker of a point: a ring of radius 2, three pixels thick, around an
// untouched centre.
void expectMarker(int x, int y, int color, int centreColor) {
  SCOPED_TRACE(testing::Message() << "marker at (" << x << ", " << y << ")");
  expectPixelColor(x - 2, y, color);
  expectPixelColor(x + 2, y, color);
  expectPixelColor(x, y - 2, color);
  expectPixelColor(x, y + 2, color);
  expectPixelColor(x, y, centreColor);
  EXPECT_EQ(countColor(x - 4, y - 4, x + 4, y - 4, color) + countColor(x - 4, y + 4, x + 4, y + 4, color) +
                countColor(x - 4, y - 3, x - 4, y + 3, color) + countColor(x + 4, y - 3, x + 4, y + 3, color),
            0)
      << "nothing of the marker lies 4 pixels from its centre";
}

class ResultChartTest : public HeadlessScreenTest {};

TEST_F(ResultChartTest, EmptyTableDrawsFrameAxisAndTextsAndStillWaits) {
  ResultsTable t = defaultSweep();
  t.count = 0;
  backend.pressKey(kKeyEnter);
  drawResultChart(1, t);
  EXPECT_EQ(backend.keysLeft(), 0u);

  // Frame (45, 20)–(620, 460), one pixel wide, nothing inside or beside it.
  expectRegionColor(45, 20, 620, 20, 15);
  expectRegionColor(45, 460, 620, 460, 15);
  expectRegionColor(45, 20, 45, 460, 15);
  expectRegionColor(620, 20, 620, 460, 15);
  expectRegionColor(46, 21, 619, 459, 0);
  expectRegionColor(46, 461, 606, 479, 0);  // no step ticks or labels below
  expectRegionColor(621, 0, 639, 464, 0);

  // Ticks from column 39 to 45 on rows 460, 360, 260, 160, 60, with their labels.
  const char* labels[] = {"0", "1/4", "1/2", "3/4", "1"};
  for (int j = 0; j <= 4; ++j) {
    const int t = 460 - 100 * j;
    SCOPED_TRACE(t);
    expectRegionColor(39, t, 45, t, 15);
    expectPixelColor(38, t, 0);
    expectRegionColor(39, t + 1, 44, t + 1, 0);
    EXPECT_TRUE(textPixelsMatch(0, t - 1, labels[j], 15, 0));
  }
  EXPECT_TRUE(textPixelsMatch(607, 465, toCp866("Lобс"), 15, 0));
  EXPECT_TRUE(textPixelsMatch(1, 25, "P1", 15, 0));
  EXPECT_TRUE(textPixelsMatch(80, 3, toCp866("Зависимость вероятности отказа P1 от интенсивности прибора Lобс"),
                              15, 0));
  for (int color = 1; color <= 14; ++color) EXPECT_EQ(countColor(0, 0, 639, 479, color), 0) << colorName(color);

  // No key, no return.
  resetScreen();
  EXPECT_THROW(drawResultChart(1, t), KeyScriptExhausted);
}

TEST_F(ResultChartTest, DefaultSweepShowsItsStepsAndTheMarkersOfOneSource) {
  const ResultsTable t = defaultSweep();
  backend.pressKey(kKeyEnter);
  drawResultChart(2, t);

  for (int i = 1; i <= 11; ++i) {
    SCOPED_TRACE(i);
    const int x = 55 + 50 * (i - 1);
    expectRegionColor(x, 454, x, 455, 15);  // the step tick up to row 454
    expectPixelColor(x, 453, 0);
    const std::string label = std::to_string(19 + i) + ".00";  // 20.00 .. 30.00
    EXPECT_TRUE(textPixelsMatch(x - 10, 465, label, 15, 0));
    // P of source 2 from 0 (on the frame's bottom edge) to 1 (on row 60).
    const int row = 460 - 40 * (i - 1);
    EXPECT_EQ(t.pY[i][2], row);
    expectMarker(x, row, 12, i == 1 ? 15 : 0);
  }
  EXPECT_EQ(countColor(0, 0, 639, 479, 11), 0);
  EXPECT_EQ(countColor(0, 0, 639, 479, 13), 0);
  EXPECT_TRUE(textPixelsMatch(1, 25, "P2", 15, 0));
  EXPECT_EQ(screen().color, 12) << "the marker leaves its colour";
  EXPECT_EQ(screen().lineThickness, kNormalWidth);
}

TEST_F(ResultChartTest, RateOf1000IsCutToSixCharacters) {
  ResultsTable t = defaultSweep();
  t.count = 2;
  t.rate[2] = 1000;
  backend.pressKey(kKeyEnter);
  drawResultChart(1, t);
  EXPECT_TRUE(textPixelsMatch(95, 465, "1000.0", 15, 0));
  expectRegionColor(95 + 48, 465, 95 + 55, 472, 0);  // no seventh character
}

// Each M label gives the M of a marker drawn on its row.
TEST_F(ResultChartTest, MLabelsGiveTheValueOfAMarkerOnTheirRow) {
  ResultsTable t = defaultSweep();  // maxM 0.5: mScale 620
  ASSERT_EQ(t.mScale, 620);
  // Two points of source 3 whose M puts them on the rows of the upper labels.
  t.M[1][3] = 400.0L / 620;
  t.M[2][3] = 200.0L / 620;
  ModelParams params{};
  setModelParams(100, 101, 92, 20, 1, 30, params);
  computeChartScaling(params, t);
  ASSERT_EQ(t.mY[1][3], 60);
  ASSERT_EQ(t.mY[2][3], 260);

  backend.pressKey(kKeyEnter);
  drawResultChart(6, t);
  EXPECT_TRUE(textPixelsMatch(0, 459, "0.00", 15));
  EXPECT_TRUE(textPixelsMatch(0, 259, "0.32", 15));  // 0.3226
  EXPECT_TRUE(textPixelsMatch(0, 59, "0.65", 15));   // 0.6452
  expectRegionColor(0, 159, 38, 166, 0);  // none beside the ticks of j = 1 and 3
  expectRegionColor(0, 359, 38, 366, 0);
  expectMarker(55, 60, 13, 0);
  expectMarker(105, 260, 13, 0);
  EXPECT_TRUE(textPixelsMatch(1, 25, "M3", 15, 0));
  EXPECT_TRUE(textPixelsMatch(80, 3, toCp866("Зависимость мат. ожидания M3 от интенсивности прибора Lобс"), 15, 0));
}

TEST_F(ResultChartTest, ZeroMScaleLabelsOnlyTheBaseline) {
  ResultsTable t = defaultSweep();
  t.mScale = 0;
  backend.pressKey(kKeyEnter);
  drawResultChart(4, t);
  EXPECT_TRUE(textPixelsMatch(0, 459, "0.00", 15));
  expectRegionColor(0, 0, 38, 24, 0);  // no label above the baseline; "M1" stands at (1, 25)
  expectRegionColor(0, 33, 38, 458, 0);
}

TEST_F(ResultChartTest, MarkerOutsideTheScreenIsClipped) {
  ResultsTable t = defaultSweep();
  t.count = 1;
  t.mY[1][2] = -32768;
  t.stepX[1] = 55;
  backend.pressKey(kKeyEnter);
  drawResultChart(5, t);
  EXPECT_EQ(countColor(0, 0, 639, 479, 12), 0);
  expectRegionColor(55, 454, 55, 460, 15);  // its step is still marked
}

// Menu item 3 with a saved sweep: six charts, each ending on one key code.
class ShowResultChartsTest : public HeadlessScreenTest {
 protected:
  ScratchDirectory dir;
};

TEST_F(ShowResultChartsTest, SixChartsOneKeyCodeEach) {
  ResultsTable saved = defaultSweep();
  saveResults(saved);
  program.resultsTable = ResultsTable{};
  // An arrow gives two codes: its 0 ends chart 1, its scan code chart 2.
  backend.pressKeys({kKeyExtended, kScanRight, 'a', kKeyEsc, kKeyEnter, ' ', kKeyEnter});
  showResultCharts();
  EXPECT_EQ(backend.keysLeft(), 1u) << "six key codes read, not more";
  EXPECT_EQ(program.resultsTable.count, 11);
  EXPECT_TRUE(textPixelsMatch(1, 25, "M3", 15, 0)) << "chart 6 stays on the screen";
  expectMarker(555, saved.mY[11][3], 13, 0);
}

TEST_F(ShowResultChartsTest, MissingOrDamagedFileShowsAMessageAndOneKeyReturns) {
  const struct {
    const char* what;
    std::size_t bytes;  // 0: no file
    std::int16_t count;
    const char* headline;
  } rows[] = {
      {"missing", 0, 0, "Результатов нет: файл laststat.rez не найден."},
      {"short", 1133, 3, "Файл laststat.rez повреждён: он короче одной записи (1134 байта)."},
      {"count 21", 1134, 21, "Файл laststat.rez повреждён: число шагов в нём вне пределов 0..20."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove("laststat.rez");
    if (row.bytes != 0) {
      ResultsTable damaged = defaultSweep();
      damaged.count = row.count;
      saveResults(damaged);
      std::filesystem::resize_file("laststat.rez", row.bytes);
    }
    ResultsTable& table = program.resultsTable;
    table = defaultSweep();
    table.count = 5;
    resetScreen();
    backend.pressKeys({kKeyExtended, kScanRight});
    showResultCharts();
    EXPECT_EQ(backend.keysLeft(), 1u) << "one key code read";
    backend.readKey();
    EXPECT_EQ(table.count, 5) << "the table is left as it was";

    const std::string headline = toCp866(row.headline);
    EXPECT_TRUE(textPixelsMatch((640 - 8 * static_cast<int>(headline.size())) / 2, 200, headline, 15));
    const std::string back = toCp866("Нажмите любую клавишу для возврата в меню.");
    EXPECT_TRUE(textPixelsMatch((640 - 8 * static_cast<int>(back.size())) / 2, 260, back, 7));
    EXPECT_EQ(countColor(0, 0, 639, 199, 15), 0) << "no chart is drawn";
    EXPECT_EQ(countColor(0, 300, 639, 479, 15), 0) << "no chart is drawn";
  }
}

}  // namespace
