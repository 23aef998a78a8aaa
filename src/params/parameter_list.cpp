// The parameter list: a blue panel left of the field editor with one row per
// parameter, the current row highlighted. It draws over whatever the main
// menu or the field editor left on the screen and never clears it.
#include "params/parameter_list.h"

#include <string>

#include "platform/cp866.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace {

constexpr int kBlue = 1;
constexpr int kCyan = 3;
constexpr int kLightGrey = 7;
constexpr int kYellow = 14;

const std::string& rowLabel(int row) {
  static const std::string kLabels[kParameterRows] = {
      toCp866("Лямбда 1"),        toCp866("Лямбда 2"),   toCp866("Лямбда 3"),
      toCp866("Лямбда прибора1"), toCp866("Шаг Лямбды"), toCp866("Лямбда прибора2"),
  };
  return kLabels[row - 1];
}

// Row r spans (10, 10 + 50r)–(150, 60 + 50r); neighbours share a boundary.
void fillRow(int row, int color) {
  SetFillStyle(kSolidFill, color);
  Bar(10, 10 + 50 * row, 150, 60 + 50 * row);
}

void drawLabel(int row) { OutTextXY(20, 30 + 50 * row, rowLabel(row)); }

void drawNormalRow(int row) {
  fillRow(row, kBlue);
  SetColor(kLightGrey);
  drawLabel(row);
}

void drawHighlightedRow(int row) {
  fillRow(row, kCyan);
  SetColor(kYellow);
  drawLabel(row);
}

}  // namespace

std::uint16_t runParameterList(ModelParams& params) {
  SetFillStyle(kSolidFill, kBlue);
  Bar(10, 40, 150, 400);
  // The separator under the menu bar takes the colour and width in force:
  // light grey or yellow from the menu, black and 3 px wide after an edit.
  Line(0, 40, 640, 40);

  SetColor(kLightGrey);
  fillRow(params.item, kCyan);
  for (int row = 1; row <= kParameterRows; ++row) drawLabel(row);
  SetColor(kYellow);
  drawLabel(params.item);

  std::uint16_t current = params.item;
  std::uint8_t key;
  for (;;) {
    key = ReadKey();
    if (key == kKeyEnter || key == kKeyEsc) break;
    if (key != kKeyExtended) continue;
    // Only the arrows count here; an extended code is never Enter or Esc.
    const std::uint8_t scan = ReadKey();
    if (scan != kScanUp && scan != kScanDown) continue;
    drawNormalRow(current);
    if (scan == kScanDown) {
      current = current == kParameterRows ? 1 : current + 1;
    } else {
      current = current == 1 ? kParameterRows : current - 1;
    }
    drawHighlightedRow(current);
  }

  if (key == kKeyEsc) params.escaped = true;
  params.item = current;
  return current;
}
