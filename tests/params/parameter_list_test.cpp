// The parameter list: the panel, its rows and the separator drawn over the
// screen before it, and the cursor moved with Up and Down.
#include "params/parameter_list.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "platform/cp866.h"
#include "screen_expectation.h"

namespace {

std::string label(int row) {
  static const char* const kLabels[] = {"Лямбда 1",   "Лямбда 2",        "Лямбда 3", "Лямбда прибора1",
                                        "Шаг Лямбды", "Лямбда прибора2"};
  return toCp866(kLabels[row - 1]);
}

constexpr int kDarkGrey = 8;  // what the screen held before the list

// The panel over a dark grey screen: blue from (10, 40) to (150, 400), the
// separator along y = 40 across the screen, one cyan row with a yellow label
// and five light grey labels on blue.
ExpectedScreen listScreen(int highlighted, int lineColor, int lineWidth) {
  ExpectedScreen expected(kDarkGrey);
  expected.fill(10, 40, 150, 400, 1);
  const int half = lineWidth == kThickWidth ? 1 : 0;
  expected.fill(0, 40 - half, 639, 40 + half, lineColor);
  expected.fill(10, 10 + 50 * highlighted, 150, 60 + 50 * highlighted, 3);
  for (int row = 1; row <= 6; ++row) {
    expected.text(20, 30 + 50 * row, label(row), row == highlighted ? 14 : 7);
  }
  return expected;
}

struct ListPictureCase {
  const char* name;
  std::uint16_t startRow;
  int colorInForce;
  int widthInForce;
  Keys keys;
  int highlighted;
};
void PrintTo(const ListPictureCase& c, std::ostream* os) {
  *os << c.name;
}


class ParameterListPicture : public EntryTest, public ::testing::WithParamInterface<ListPictureCase> {};

TEST_P(ParameterListPicture, DrawsPanelRowsAndSeparatorInTheStyleInForce) {
  const ListPictureCase& c = GetParam();
  paintScreen(kDarkGrey);
  SetColor(c.colorInForce);
  SetLineStyle(kSolidLine, 0, c.widthInForce);
  params.item = c.startRow;
  press(c.keys);

  runParameterList(params);

  expectFrameEquals(listScreen(c.highlighted, c.colorInForce, c.widthInForce).frame());
  EXPECT_EQ(params.item, c.highlighted);
}

INSTANTIATE_TEST_SUITE_P(
    Params, ParameterListPicture,
    ::testing::Values(
        // Fresh from the menu: light grey, 1 pixel.
        ListPictureCase{"FromMenu", 1, 7, kNormalWidth, kEnter, 1},
        // After a stored field: black and 3 pixels wide, cutting into the
        // menu bar and the top of the panel.
        ListPictureCase{"AfterStoredField", 6, 0, kThickWidth, kEnter, 6},
        // Moving redraws the old row plain and the new one highlighted.
        ListPictureCase{"MovedDownTwice", 2, 14, kNormalWidth, kDown + kDown + kEnter, 4},
        ListPictureCase{"WrappedUpFromFirst", 1, 7, kNormalWidth, kUp + kEnter, 6}),
    [](const auto& info) { return std::string(info.param.name); });

struct NavigationCase {
  const char* name;
  std::uint16_t startRow;
  Keys keys;
  std::uint16_t row;
  bool escaped;
};
void PrintTo(const NavigationCase& c, std::ostream* os) {
  *os << c.name;
}


class ParameterListNavigation : public EntryTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(ParameterListNavigation, LeavesRowAndEscapedFlag) {
  const NavigationCase& c = GetParam();
  params.item = c.startRow;
  press(c.keys);

  EXPECT_EQ(runParameterList(params), c.row);

  EXPECT_EQ(params.item, c.row);
  EXPECT_EQ(params.escaped, c.escaped);
  EXPECT_EQ(backend.keysLeft(), 0u) << "the list ended before its last key";
  EXPECT_EQ(params.sourceRate[1].value(), 100);
  EXPECT_EQ(params.rateTo.value(), 30);
}

INSTANTIATE_TEST_SUITE_P(
    Params, ParameterListNavigation,
    ::testing::Values(
        NavigationCase{"UpOnFirstRowWrapsToLast", 1, kUp + kEnter, 6, false},
        NavigationCase{"DownOnLastRowWrapsToFirst", 6, kDown + kEnter, 1, false},
        NavigationCase{"DownTwice", 3, kDown + kDown + kEnter, 5, false},
        // Left, right, the letters of the arrows' codes, digits, the point
        // and Backspace do nothing in the list.
        NavigationCase{"OtherKeysIgnored", 2, kLeft + kRight + typed("HPa5.") + backspaces(1) + kEnter, 2, false},
        // An extended key's second code is never taken for Enter or Esc.
        NavigationCase{"ExtendedEnterAndEscIgnored", 4, Keys{0, 13, 0, 27} + kEnter, 4, false},
        NavigationCase{"EscOnThirdRow", 3, kEsc, 3, true},
        NavigationCase{"EscAfterMoving", 3, kDown + kEsc, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
