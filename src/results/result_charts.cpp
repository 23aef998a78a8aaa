// Menu item 3: the six result charts of the last saved sweep, P1..P3 and
// M1..M3 against the device rate, one per key. Every position comes from
// the table's stored geometry; only the axis ticks and the M labels are
// worked out here.
//
// The labels of the M charts stand beside the ticks of rows 460, 260 and 60
// (j = 0, 2, 4) and give the value of M that a marker drawn on that row has:
// markers lie at 460 - Round(mScale × M), so the row t shows
// (460 - t) / mScale. With mScale 0 every marker lies on the baseline
// whatever its M, so only the baseline's 0 is labelled.
#include "results/result_charts.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/cp866.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/number_text.h"
#include "results/results_file.h"
#include "results/results_messages.h"
#include "shell/program.h"

namespace {

constexpr int kBaseline = 460;  // row of the value 0, the frame's bottom edge
constexpr int kLabelColumn = 0;

// The text of a rate or an M label: width 4, 2 decimals, at most 6 characters.
NumberText chartNumber(Extended value) { return formatFixed(value, 4, 2, 6); }

void drawMLabel(int tickRow, const ResultsTable& table) {
  if (table.mScale == 0 && tickRow != kBaseline) return;
  const Real value = table.mScale == 0
                         ? Extended{0}
                         : static_cast<Extended>(kBaseline - tickRow) / table.mScale;
  OutTextXY(kLabelColumn, tickRow - 1, chartNumber(value).view());
}

}  // namespace

void showResultCharts() {
  ResultsTable& table = program.resultsTable;
  const LoadProblem problem = loadResults(table);
  if (problem != LoadProblem::none) {
    showLoadProblem(problem);  // nothing is drawn from a missing or damaged file
    return;
  }
  for (int chart = 1; chart <= 6; ++chart) drawResultChart(chart, table);
}

void drawResultChart(int chart, const ResultsTable& table) {
  // Charts 1..3 are P of sources 1..3, charts 4..6 M of sources 1..3; any
  // other number draws nothing and waits for nothing.
  if (chart < 1 || chart > 6) return;
  static const std::array<std::string, 6> kNames = {"P1", "P2", "P3", "M1", "M2", "M3"};
  static const std::array<std::string, 6> kTitles = {
      toCp866("Зависимость вероятности отказа P1 от интенсивности прибора Lобс"),
      toCp866("Зависимость вероятности отказа P2 от интенсивности прибора Lобс"),
      toCp866("Зависимость вероятности отказа P3 от интенсивности прибора Lобс"),
      toCp866("Зависимость мат. ожидания M1 от интенсивности прибора Lобс"),
      toCp866("Зависимость мат. ожидания M2 от интенсивности прибора Lобс"),
      toCp866("Зависимость мат. ожидания M3 от интенсивности прибора Lобс"),
  };
  static const std::array<std::string, 5> kPLabels = {"0", "1/4", "1/2", "3/4", "1"};
  static const std::string kRateAxis = toCp866("Lобс");  // Latin L, Cyrillic "обс"
  const bool pChart = chart <= 3;
  const int source = pChart ? chart : chart - 3;
  const int markerColor = 10 + source;  // 11 light cyan, 12 light red, 13 light magenta

  ClearDevice();
  SetColor(15);
  SetTextStyle(0, 0, 1);
  SetLineStyle(kSolidLine, 0, kNormalWidth);
  Rectangle(45, 20, 620, kBaseline);

  // Vertical axis: five ticks, a quarter of pScale apart.
  for (int j = 0; j <= 4; ++j) {
    const int t = kBaseline - static_cast<int>(roundHalfEven(static_cast<Extended>(j) / 4 * table.pScale));
    if (pChart) {
      OutTextXY(kLabelColumn, t - 1, kPLabels[j]);
    } else if (j % 2 == 0) {
      drawMLabel(t, table);
    }
    Line(39, t, 45, t);
  }
  OutTextXY(607, 465, kRateAxis);

  // A table read from the file holds 0..20 steps; one in memory no more than 20.
  const int count = std::clamp<int>(table.count, 0, maxSteps);
  for (int i = 1; i <= count; ++i) {
    Line(table.stepX[i], 454, table.stepX[i], kBaseline);
    OutTextXY(table.stepX[i] - 10, 465, chartNumber(table.rate[i]).view());
  }
  OutTextXY(1, 25, kNames[chart - 1]);
  OutTextXY(80, 3, kTitles[chart - 1]);

  for (int i = 1; i <= count; ++i) {
    const int row = pChart ? table.pY[i][source] : table.mY[i][source];
    drawPointMarker(table.stepX[i], row, markerColor);
  }
  ReadKey();  // one key code, discarded
}

void drawPointMarker(int x, int y, int color) {
  SetColor(color);
  SetLineStyle(kSolidLine, 0, kThickWidth);
  Circle(x, y, 2);
  SetLineStyle(kSolidLine, 0, kNormalWidth);  // the colour stays the marker's
}
