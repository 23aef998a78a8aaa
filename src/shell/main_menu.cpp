// The main menu bar: four items on a blue bar across the top of a cleared
// screen, one of them highlighted; Left and Right move the highlight around
// the bar, Enter chooses the highlighted item.
#include "shell/main_menu.h"

#include <string>

#include "platform/cp866.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace {

constexpr std::uint16_t kItemCount = 4;

struct MenuItem {
  const char* utf8Text;
  int textX, textY;          // top-left corner of the text's first character
  int x1, y1, x2, y2;        // the item's area, corners included
};

constexpr MenuItem kItems[kItemCount] = {
    {"Ввод параметров", 10, 20, 0, 10, 150, 40},
    {"Начать моделирование", 160, 20, 150, 10, 340, 40},
    {"Просмотр результатов", 350, 20, 340, 10, 540, 40},
    {"Выход", 550, 20, 540, 10, 640, 40},
};

// The two styles an item is drawn in: its area's fill and its text colour.
struct ItemStyle {
  int fillColor;
  int textColor;
};
constexpr ItemStyle kNormal = {1, 7};       // blue area, light grey text
constexpr ItemStyle kHighlighted = {3, 14};  // cyan area, yellow text

const std::string& itemText(std::uint16_t item) {
  static const std::string kTexts[kItemCount] = {
      toCp866(kItems[0].utf8Text), toCp866(kItems[1].utf8Text),
      toCp866(kItems[2].utf8Text), toCp866(kItems[3].utf8Text)};
  return kTexts[item - 1];
}

// Fills the item's area in the style's colour, then draws its text over it
// (transparent background) in the style's text colour. The fill and the
// drawing colour stay set afterwards.
void drawItem(std::uint16_t item, const ItemStyle& style) {
  const MenuItem& m = kItems[item - 1];
  SetFillStyle(kSolidFill, style.fillColor);
  Bar(m.x1, m.y1, m.x2, m.y2);
  SetColor(style.textColor);
  OutTextXY(m.textX, m.textY, itemText(item));
}

}  // namespace

std::uint16_t runMainMenu(ModelParams& params) {
  // Until parameter entry has been left with Esc, the parameter list opens
  // at its first row; afterwards at the row where the user left it.
  if (!params.escaped) params.item = 1;

  SetFillStyle(kEmptyFill, 0);
  Bar(0, 0, kScreenWidth, kScreenHeight);  // the whole screen, in the background colour
  SetFillStyle(kSolidFill, 1);
  Bar(0, 10, kScreenWidth, 40);  // the blue bar

  std::uint16_t highlighted = 1;
  drawItem(1, kHighlighted);
  for (std::uint16_t item = 2; item <= kItemCount; ++item) drawItem(item, kNormal);

  for (;;) {
    const std::uint8_t code = ReadKey();
    if (code == kKeyEnter) return highlighted;
    if (code != kKeyExtended) continue;
    // The second code of an extended key is never taken for Enter.
    const std::uint8_t scan = ReadKey();
    if (scan != kScanRight && scan != kScanLeft) continue;
    drawItem(highlighted, kNormal);
    if (scan == kScanRight) {
      highlighted = highlighted == kItemCount ? 1 : static_cast<std::uint16_t>(highlighted + 1);
    } else {
      highlighted = highlighted == 1 ? kItemCount : static_cast<std::uint16_t>(highlighted - 1);
    }
    drawItem(highlighted, kHighlighted);
  }
}
