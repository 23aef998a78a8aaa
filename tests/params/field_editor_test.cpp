// The field editor: what the field shows, what Enter, Up, Down and Esc store
// and where they leave the list's cursor, and the black erase.
#include "params/field_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "support/russian_layout.h"
#include "screen_expectation.h"

namespace {

int fieldTop(int row) { return 50 * row + 10; }

constexpr int kMagenta = 5;  // what the screen held before the editor

// The open field of a row: blue (150, y0)–(280, y0 + 50) in a 3-pixel light
// cyan frame, the text in yellow at (171, y0 + 20).
void expectField(ExpectedScreen& expected, int row, std::string_view text) {
  const int y0 = fieldTop(row);
  expected.fill(150, y0, 280, y0 + 50, 1);
  expected.thickFrame(150, y0, 280, y0 + 50, 11);
  expected.text(171, y0 + 20, text, 14);
}

void expectClearedArea(ExpectedScreen& expected, int row) {
  expected.fill(150, fieldTop(row), 280, fieldTop(row) + 50, 0);
}

// ---- The field as it opens ---------------------------------------------

struct OpenCase {
  std::uint16_t row;
  const char* shown;
  int above;  // neighbours whose field areas are cleared, the ends wrapping
  int below;
};
void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << "row " << c.row;
}


class FieldOpening : public EntryTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(FieldOpening, ShowsDefaultAndClearsNeighbourFields) {
  const OpenCase& c = GetParam();
  paintScreen(kMagenta);
  params.item = c.row;
  press(kEsc);  // Esc leaves the field on the screen

  editParameterField(params);

  ExpectedScreen expected(kMagenta);
  expectClearedArea(expected, c.above);
  expectClearedArea(expected, c.below);
  expectField(expected, c.row, c.shown);
  expectFrameEquals(expected.frame());
  EXPECT_EQ(screen().lineThickness, kThickWidth);
}

INSTANTIATE_TEST_SUITE_P(Params, FieldOpening,
                         ::testing::Values(OpenCase{1, "  100.00", 6, 2}, OpenCase{2, "  101.00", 1, 3},
                                           OpenCase{3, "   92.00", 2, 4}, OpenCase{4, "   20.00", 3, 5},
                                           OpenCase{5, "    1.00", 4, 6}, OpenCase{6, "   30.00", 5, 1}));

// ---- The field while typing --------------------------------------------

struct ShownCase {
  const char* name;
  Extended value;  // of row 1
  Keys keys;       // before the Esc that freezes the field
  const char* shown;
};
void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}


class FieldTyping : public EntryTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(FieldTyping, ShowsEditedText) {
  const ShownCase& c = GetParam();
  params.sourceRate[1] = c.value;
  press(c.keys + kEsc);

  editParameterField(params);

  ExpectedScreen expected;
  expectField(expected, 1, c.shown);
  expectFrameEquals(expected.frame());
}

INSTANTIATE_TEST_SUITE_P(
    Params, FieldTyping,
    ::testing::Values(
        // A full field takes no more characters.
        ShownCase{"DigitIntoFullField", 100, typed("7"), "  100.00"},
        // Backspace redraws the whole field, so no trace of the old text stays.
        ShownCase{"ErasedAndRetyped", 100, backspaces(8) + typed("5.5"), "5.5"},
        ShownCase{"ThreeErased", 100, backspaces(3), "  100"},
        // Nine characters: Backspace takes the one at the count, the 8th, then the 7th.
        ShownCase{"NineCharacters", 123456, backspaces(2), "1234560"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What closing the field stores -------------------------------------

struct StoreCase {
  const char* name;
  std::uint16_t row;
  Extended value;  // of the row when the field opens
  Keys keys;
  Extended stored;
  std::uint16_t rowAfter;
  bool escaped;
};
void PrintTo(const StoreCase& c, std::ostream* os) {
  *os << c.name;
}


class FieldStore : public EntryTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(FieldStore, StoresParsedTextAndMovesCursor) {
  const StoreCase& c = GetParam();
  params.item = c.row;
  parameterOfRow(c.row, params) = c.value;
  ModelParams before = params;
  press(c.keys);

  editParameterField(params);

  EXPECT_EQ(backend.keysLeft(), 0u) << "editing ended before the last key";
  EXPECT_EQ(parameterOfRow(c.row, params).value(), Real(c.stored).value());
  for (int row = 1; row <= kParameterRows; ++row) {
    if (row == c.row) continue;
    EXPECT_EQ(parameterOfRow(row, params).value(), parameterOfRow(row, before).value()) << "row " << row;
  }
  EXPECT_EQ(params.item, c.rowAfter);
  EXPECT_EQ(params.escaped, c.escaped);
}

const Keys kCleared = backspaces(8);

INSTANTIATE_TEST_SUITE_P(
    Params, FieldStore,
    ::testing::Values(
        StoreCase{"EnterWithoutTyping", 1, 100, kEnter, 100, 1, false},
        // The text shows two decimals, and that is what is stored.
        StoreCase{"EnterStoresShownDecimals", 4, 0.125L, kEnter, 0.13L, 4, false},
        StoreCase{"ErasedThenTyped", 1, 100, kCleared + typed("5.5") + kEnter, 5.5L, 1, false},
        StoreCase{"DigitIntoFullField", 1, 100, typed("7") + kEnter, 100, 1, false},
        StoreCase{"TwoPoints", 2, 101, kCleared + typed("1.2.3") + kEnter, 0, 2, false},
        StoreCase{"EmptyField", 2, 101, kCleared + kEnter, 0, 2, false},
        StoreCase{"PointAlone", 2, 101, kCleared + typed(".") + kEnter, 0, 2, false},
        StoreCase{"TrailingPoint", 2, 101, kCleared + typed("5.") + kEnter, 5, 2, false},
        StoreCase{"LeadingPoint", 2, 101, kCleared + typed(".5") + kEnter, 0.5L, 2, false},
        // Backspace on an empty field leaves the count at 0.
        StoreCase{"BackspaceOnEmpty", 3, 92, backspaces(9) + typed("5") + kEnter, 5, 3, false},
        // Only the digits and the point are typed; their neighbours in the
        // code table and the left arrow are ignored.
        StoreCase{"OtherKeysIgnored", 3, 92, kCleared + typed("/1:9a") + kLeft + kEnter, 19, 3, false},
        StoreCase{"StepRow", 5, 1, kCleared + typed("7") + kEnter, 7, 5, false},
        StoreCase{"DownOnLastRowWraps", 6, 30, kCleared + typed("42") + kDown, 42, 1, false},
        StoreCase{"UpOnFirstRowWraps", 1, 100, kUp, 100, 6, false},
        StoreCase{"LetterHActsAsUp", 3, 92, typed("H"), 92, 2, false},
        StoreCase{"LetterPActsAsDown", 3, 92, typed("P"), 92, 4, false},
        StoreCase{"NineCharactersTwoBackspaces", 2, 123456, backspaces(2) + kEnter, 1234560, 2, false},
        StoreCase{"EscAfterTypingStoresNothing", 4, 20, kCleared + typed("55") + kEsc, 20, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Closing the field -------------------------------------------------

class FieldEditor : public EntryTest {};

TEST_F(FieldEditor, StoringErasesFieldAndFrameInBlackAndLeavesBlackAnd3PxInForce) {
  paintScreen(kMagenta);
  params.item = 3;
  press(kEnter);

  editParameterField(params);

  ExpectedScreen expected(kMagenta);
  expectClearedArea(expected, 2);
  expectClearedArea(expected, 4);
  expected.fill(149, fieldTop(3) - 1, 281, fieldTop(3) + 51, 0);  // box and frame
  expectFrameEquals(expected.frame());
  EXPECT_EQ(GetColor(), 0);
  EXPECT_EQ(screen().lineThickness, kThickWidth);
}

TEST_F(FieldEditor, DoesNothingOnceParameterEntryWasLeft) {
  paintScreen(kMagenta);
  params.escaped = true;
  const ModelParams before = params;

  editParameterField(params);  // reads no key: the script is empty

  expectFrameEquals(ExpectedScreen(kMagenta).frame());
  EXPECT_EQ(params.sourceRate[1].value(), before.sourceRate[1].value());
  EXPECT_EQ(params.item, before.item);
  EXPECT_TRUE(params.escaped);
}

// ---- The point in every layout -----------------------------------------

// A decimal comma is the point, and so is the key that types the point in
// the Latin layout, whatever another layout puts on it. The field shows the
// point, and the number stored has it.
TEST_F(FieldEditor, CommaAndThePointKeyTypeThePointInEveryLayout) {
  struct Row {
    const char* name;
    void (*type)(HeadlessBackend&);
    const char* shown;
    Extended stored;
  };
  const Row rows[] = {
      {"comma, Latin layout", [](HeadlessBackend& b) { b.typeText("5,5"); }, "5.5", 5.5L},
      {"ю on the point key, Russian layout", [](HeadlessBackend& b) { typeInRussianLayout(b, "5ю5"); }, "5.5", 5.5L},
      {"Ю on the point key, Russian layout", [](HeadlessBackend& b) { typeInRussianLayout(b, "5Ю25"); }, "5.25",
       5.25L},
      {"the Russian layout's own point", [](HeadlessBackend& b) { typeInRussianLayout(b, "0.5"); }, "0.5", 0.5L},
      {"the Russian layout's own comma", [](HeadlessBackend& b) { typeInRussianLayout(b, "2,5"); }, "2.5", 2.5L},
      // б sits on the Latin comma key: a letter, so ignored.
      {"б on the comma key", [](HeadlessBackend& b) { typeInRussianLayout(b, "5б5"); }, "55", 55},
      // Shift on the point key in the Latin layout types ">", no point.
      {"> on the point key, Latin layout",
       [](HeadlessBackend& b) {
         b.pressKey('5');
         b.pressKeyOn('.', '>');
         b.pressKey('5');
       },
       "55", 55},
      {"two commas", [](HeadlessBackend& b) { b.typeText("1,2,3"); }, "1.2.3", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    resetScreen();
    setDefaults(params);
    for (bool store : {false, true}) {
      press(kCleared);
      row.type(backend);
      press(store ? kEnter : kEsc);
      editParameterField(params);
      ASSERT_EQ(backend.keysLeft(), 0u);
      if (store) {
        EXPECT_EQ(params.sourceRate[1].value(), Real(row.stored).value());
      } else {
        ExpectedScreen expected;
        expectField(expected, 1, row.shown);
        expectFrameEquals(expected.frame());
        params.escaped = false;
      }
    }
  }
}

}  // namespace
