// The two messages that close a realization in the top band of its screen:
// the question whether the sweep goes on, and the early-exit message with its
// low tone.
#include "display/prompts.h"

#include <string>

#include "platform/cp866.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/sound.h"

namespace {

constexpr int kTextRow = 3;
constexpr unsigned kToneMilliseconds = 2000;

// Rows 0 to 19 across the whole width back to the background colour, so
// nothing of the title or of an earlier message remains.
void clearTopBand() {
  SetFillStyle(kEmptyFill, 0);
  Bar(0, 0, kScreenWidth - 1, 19);
}

void tone(unsigned frequencyHz) {
  Sound(frequencyHz);
  Delay(kToneMilliseconds);
  NoSound();
}

// "No" is the N key in every layout (it types т or Т in the Russian one)
// and the first letter of "нет", Н or н, wherever it was typed. A Latin
// character is taken as typed, so a layout that puts another Latin letter
// on that key keeps its own meaning.
bool answersNo(const KeyStroke& stroke) {
  static const std::string cyrillicN = toCp866("Нн");
  const std::uint8_t code = stroke.code;
  if (code == kKeyEsc || code == 'N' || code == 'n') return true;
  if (code == static_cast<std::uint8_t>(cyrillicN[0]) || code == static_cast<std::uint8_t>(cyrillicN[1])) return true;
  return code >= 0x80 && stroke.latinKey == 'n';
}

}  // namespace

// Reads exactly one key code: Esc or "no" (the N key, or Н, н) stop the
// sweep; anything else, the first code of an extended key included, goes on.
// A key typed during the tone is the answer.
void askContinue(bool& abortFlag, const bool& lastRealizationFlag) {
  static const std::string oneDone = toCp866("Одна реализация завершена. Продолжать ?");
  static const std::string allDone = toCp866("Моделирование завершено. Нажмите ВВОД.");
  SetColor(15);
  clearTopBand();
  if (!lastRealizationFlag) {
    OutTextXY(175, kTextRow, oneDone);
  } else {
    OutTextXY(180, kTextRow, allDone);
    tone(1000);
  }
  if (answersNo(ReadKeyStroke())) abortFlag = true;
}

// The drawing colour stays red (4) afterwards.
void showEarlyExit() {
  static const std::string text = toCp866("Досрочный выход: моделирование не завершено !");
  clearTopBand();
  SetColor(4);
  OutTextXY(150, kTextRow, text);
  tone(500);
}
