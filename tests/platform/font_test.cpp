// The glyph table: every CP866 code shows something, and the Cyrillic
// letters are drawn as themselves, not as their Latin look-alikes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cp866.h"
#include "platform/font8x8.h"

namespace {

bool blank(int code) {
  for (int row = 0; row < 8; ++row)
    if (kFont8x8[code][row]) return false;
  return true;
}

unsigned char codeOf(const char* utf8) {
  const std::string cp866 = toCp866(utf8);
  EXPECT_EQ(cp866.size(), 1u) << utf8;
  return static_cast<unsigned char>(cp866[0]);
}

bool sameGlyph(unsigned char a, unsigned char b) { return std::memcmp(kFont8x8[a], kFont8x8[b], 8) == 0; }

TEST(FontTest, EveryCodeButNulSpaceAndNoBreakSpaceHasPixels) {
  for (int code = 0; code < 256; ++code) {
    const bool blankByNature = code == 0 || code == 32 || code == 255;
    EXPECT_EQ(blank(code), blankByNature) << "code " << code;
  }
}

TEST(FontTest, CyrillicLettersDifferFromLatinOnesOfAnotherShape) {
  // Pairs that share a key or a sound but not a shape.
  const char* pairs[][2] = {{"И", "N"}, {"Я", "R"}, {"Г", "F"}, {"Л", "J"}, {"Д", "D"},
                            {"Ш", "W"}, {"п", "n"}, {"и", "u"}, {"б", "b"}, {"Б", "B"}};
  for (const auto& pair : pairs) EXPECT_FALSE(sameGlyph(codeOf(pair[0]), codeOf(pair[1]))) << pair[0] << " / " << pair[1];
}

TEST(FontTest, EveryLetterOfTheAlphabetHasItsOwnGlyph) {
  const std::string upper = toCp866("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
  const std::string lower = toCp866("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  ASSERT_EQ(upper.size(), 33u);
  ASSERT_EQ(lower.size(), 33u);
  const std::string letters = upper + lower;
  for (std::size_t i = 0; i < letters.size(); ++i)
    for (std::size_t j = i + 1; j < letters.size(); ++j)
      EXPECT_FALSE(sameGlyph(letters[i], letters[j]))
          << fromCp866(letters.substr(i, 1)) << " and " << fromCp866(letters.substr(j, 1));
}

TEST(FontTest, BoxDrawingLinesMeetAtTheCellEdges) {
  // ─ runs across the whole cell and │ down it, so frames join up.
  const unsigned char horizontal = codeOf("─");
  const unsigned char vertical = codeOf("│");
  bool fullRow = false;
  for (int row = 0; row < 8; ++row) fullRow = fullRow || kFont8x8[horizontal][row] == 0xFF;
  EXPECT_TRUE(fullRow);
  for (int row = 0; row < 8; ++row) EXPECT_NE(kFont8x8[vertical][row], 0) << "row " << row;
}

}  // namespace
