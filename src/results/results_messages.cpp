// The message screens of the results view and the sweep: a cleared screen
// with a few centred lines, left with any key.
#include "results/results_messages.h"

#include <string>

#include "platform/cp866.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace {

// Matches the 8×8 font that showNotice selects with SetTextStyle(0, 0, 1); another size there
// would put the centring off.
constexpr int kCharWidth = 8;
constexpr int kHeadlineRow = 200;
constexpr int kDetailRow = 220;
constexpr int kKeyRow = 260;

// Counts bytes as characters, which holds because CP866 stores one byte per character; UTF-8
// Cyrillic would count double and land too far left. The 42-character key prompt takes 336 pixels,
// so on the 640-pixel screen it starts at column 152.
void drawCentred(int y, std::string_view text, int color) {
  SetColor(color);
  OutTextXY((kScreenWidth - kCharWidth * static_cast<int>(text.size())) / 2, y, text);
}

}  // namespace

void showNotice(std::string_view headlineCp866, std::string_view detailCp866, int headlineColor) {
  // Converted once, on the first call, and kept for later notices.
  static const std::string kPressAnyKey = toCp866("Нажмите любую клавишу для возврата в меню.");
  ClearDevice();
  SetTextStyle(0, 0, 1);
  drawCentred(kHeadlineRow, headlineCp866, headlineColor);
  drawCentred(kDetailRow, detailCp866, 15);
  drawCentred(kKeyRow, kPressAnyKey, 7);
  ReadKey();
}

// The 1134 and 0..20 in these texts are typed by hand, so they must follow kResultsRecordSize and
// maxSteps if those change.
void showLoadProblem(LoadProblem problem) {
  static const std::string kMissing = toCp866("Результатов нет: файл laststat.rez не найден.");
  static const std::string kMissingDetail =
      toCp866("Сначала проведите моделирование: пункт \"Начать моделирование\".");
  static const std::string kTooShort =
      toCp866("Файл laststat.rez повреждён: он короче одной записи (1134 байта).");
  static const std::string kCountRange =
      toCp866("Файл laststat.rez повреждён: число шагов в нём вне пределов 0..20.");
  static const std::string kDamagedDetail =
      toCp866("Результаты не показаны. Проведите моделирование заново.");
  switch (problem) {
    // Returns with the screen untouched and without waiting for a key.
    case LoadProblem::none:
      return;
    case LoadProblem::missing:
      showNotice(kMissing, kMissingDetail, 15);
      return;
    case LoadProblem::tooShort:
      showNotice(kTooShort, kDamagedDetail, 15);
      return;
    case LoadProblem::countRange:
      showNotice(kCountRange, kDamagedDetail, 15);
      return;
  }
}
