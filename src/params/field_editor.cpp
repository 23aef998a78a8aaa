// The field editor: opens a boxed field right of the current row showing the
// row's value, lets the user erase it and type digits and a point, and
// stores the number on Enter, Up or Down; Esc leaves without storing.
#include "params/field_editor.h"

#include <cstring>
#include <string_view>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/number_text.h"

namespace {

constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kLightCyan = 11;
constexpr int kYellow = 14;

constexpr int kFieldLength = 9;  // what the field can hold
constexpr int kFullCount = 8;    // the count of a freshly opened field

// The field of row r spans (150, y0)–(280, y0 + 50), y0 = 50r + 10, level
// with the row in the list.
int fieldTop(int row) { return 50 * row + 10; }

struct FieldText {
  char chars[kFieldLength];
  int length;
  std::string_view view() const { return {chars, static_cast<std::size_t>(length)}; }
};

void clearFieldArea(int row) {
  SetFillStyle(kEmptyFill, kBlack);
  Bar(150, fieldTop(row), 280, fieldTop(row) + 50);
}

void drawText(int row, const FieldText& text) {
  SetColor(kYellow);
  OutTextXY(171, fieldTop(row) + 20, text.view());
}

// Blue box in a light cyan frame in the line width in force, yellow text.
void drawField(int row, const FieldText& text) {
  const int y0 = fieldTop(row);
  SetFillStyle(kSolidFill, kBlue);
  Bar(150, y0, 280, y0 + 50);
  SetColor(kLightCyan);
  Rectangle(150, y0, 280, y0 + 50);
  drawText(row, text);
}

// Black over the box and its frame; the drawing colour is left at black.
void eraseField(int row) {
  const int y0 = fieldTop(row);
  SetFillStyle(kEmptyFill, kBlack);
  Bar(150, y0, 280, y0 + 50);
  SetColor(kBlack);
  Rectangle(150, y0, 280, y0 + 50);
}

int rowAbove(int row) { return row == 1 ? kParameterRows : row - 1; }
int rowBelow(int row) { return row == kParameterRows ? 1 : row + 1; }

bool isNumberCharacter(std::uint8_t key) { return (key >= '0' && key <= '9') || key == '.'; }

// The point as the user means it: a decimal comma, and the key that types
// the point in the Latin layout whatever letter another layout puts there
// (ю in the Russian one). A Latin character is taken as typed, so Shift on
// that key in the Latin layout stays no point.
std::uint8_t pointAsMeant(const KeyStroke& stroke) {
  if (stroke.code == ',') return '.';
  if (stroke.code >= 0x80 && stroke.latinKey == '.') return '.';
  return stroke.code;
}

}  // namespace

void editParameterField(ModelParams& params) {
  if (params.escaped) return;  // Esc in the list: parameter entry is over
  const int row = params.item;
  Real value = parameterOfRow(row, params);

  clearFieldArea(rowAbove(row));
  clearFieldArea(rowBelow(row));

  // The count starts at 8 even when the value's text has 9 characters, so
  // Backspace then takes the character at the count rather than the last.
  std::uint16_t count = kFullCount;
  SetLineStyle(kSolidLine, 0, kThickWidth);

  FieldText text;
  const NumberText shown = formatFixed(value, 8, 2, kFieldLength);
  text.length = shown.length < kFieldLength ? shown.length : kFieldLength;
  std::memcpy(text.chars, shown.chars, static_cast<std::size_t>(text.length));

  drawField(row, text);

  std::uint8_t key;
  for (;;) {
    key = pointAsMeant(ReadKeyStroke());
    if (key == kKeyExtended) key = ReadKey();  // an arrow's scan code stands for the key
    if (key == kKeyEsc || key == kKeyEnter || key == kScanUp || key == kScanDown) break;
    if (isNumberCharacter(key)) {
      if (count < kFullCount && text.length < kFieldLength) {
        text.chars[text.length++] = static_cast<char>(key);
        ++count;
        drawText(row, text);  // over the old text, which it extends
      }
    } else if (key == kKeyBackspace) {
      if (count > 0) {
        const int position = count;  // from 1
        if (position <= text.length) {
          std::memmove(&text.chars[position - 1], &text.chars[position],
                       static_cast<std::size_t>(text.length - position));
          --text.length;
        }
        drawField(row, text);
        --count;
      }
    }
  }

  if (key == kKeyEsc) {
    params.escaped = true;  // nothing stored; the field stays on the screen
    return;
  }

  // A text that is not wholly a number, an empty one included, gives 0.
  int errorPosition = 0;
  value = parseReal(text.view(), errorPosition);
  eraseField(row);
  parameterOfRow(row, params) = value;

  if (key == kScanDown) {
    params.item = static_cast<std::uint16_t>(rowBelow(row));
  } else if (key == kScanUp) {
    params.item = static_cast<std::uint16_t>(rowAbove(row));
  }
}
