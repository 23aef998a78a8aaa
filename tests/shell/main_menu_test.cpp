// The main menu bar: what it draws, how the highlight moves, which keys end
// it, and what it leaves in force for the next screen.
#include <string>

#include "platform/cp866.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "shell/main_menu.h"
#include "support/screen_test.h"

namespace {

constexpr int kBlue = 1, kCyan = 3, kLightGrey = 7, kYellow = 14;

struct ItemText {
  int x, y;
  std::string cp866;
};

const ItemText& itemText(int item) {
  static const ItemText kTexts[4] = {
      {10, 20, toCp866("Ввод параметров")},
      {160, 20, toCp866("Начать моделирование")},
      {350, 20, toCp866("Просмотр результатов")},
      {550, 20, toCp866("Выход")},
  };
  return kTexts[item - 1];
}

// The whole screen with the bar blue, the columns cyanFrom..cyanTo of it
// cyan, the texts light grey and the highlighted one yellow.
ExpectedFrame expectedMenu(int highlighted, int cyanFrom, int cyanTo) {
  ExpectedFrame e;
  e.fill(0, 10, 639, 40, kBlue);
  e.fill(cyanFrom, 10, cyanTo, 40, kCyan);
  for (int item = 1; item <= 4; ++item) {
    const ItemText& t = itemText(item);
    e.text(t.x, t.y, t.cp866, item == highlighted ? kYellow : kLightGrey);
  }
  return e;
}

class MainMenuTest : public HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    // Leftovers of the screen before, which the menu must clear.
    SetFillStyle(kSolidFill, 5);
    Bar(0, 0, 639, 479);
    params.item = 3;
    params.escaped = false;
  }

  ModelParams params{};
};

TEST_F(MainMenuTest, EnterAtOnceChoosesTheFirstItem) {
  backend.pressKeys({kKeyEnter});
  EXPECT_EQ(runMainMenu(params), 1);
  // Item 2's area starts at column 150 and is drawn after item 1, so item 1
  // shows cyan up to column 149.
  expectFrameEquals(expectedMenu(1, 0, 149));
  EXPECT_TRUE(textPixelsMatch(10, 20, itemText(1).cp866, kYellow, kCyan));
  EXPECT_TRUE(textPixelsMatch(550, 20, itemText(4).cp866, kLightGrey, kBlue));
  // Left in force: solid fill in the last item's blue, light grey drawing.
  EXPECT_EQ(screen().fillPattern, kSolidFill);
  EXPECT_EQ(screen().fillColor, kBlue);
  EXPECT_EQ(GetColor(), kLightGrey);
}

TEST_F(MainMenuTest, LeftFromTheFirstItemHighlightsTheLast) {
  backend.pressKeys({kKeyExtended, kScanLeft, kKeyEnter});
  EXPECT_EQ(runMainMenu(params), 4);
  expectFrameEquals(expectedMenu(4, 540, 639));
  EXPECT_TRUE(textPixelsMatch(550, 20, itemText(4).cp866, kYellow, kCyan));
  EXPECT_EQ(screen().fillPattern, kSolidFill);
  EXPECT_EQ(screen().fillColor, kCyan);
  EXPECT_EQ(GetColor(), kYellow);
}

TEST_F(MainMenuTest, RightFromTheLastItemHighlightsTheFirst) {
  backend.pressKeys({kKeyExtended, kScanLeft, kKeyExtended, kScanRight, kKeyEnter});
  EXPECT_EQ(runMainMenu(params), 1);
  // Redrawn highlighted after item 2, item 1 now covers column 150 too.
  expectFrameEquals(expectedMenu(1, 0, 150));
  EXPECT_EQ(GetColor(), kYellow);
}

TEST_F(MainMenuTest, RightTwiceHighlightsTheThirdItem) {
  backend.pressKeys({kKeyExtended, kScanRight, kKeyExtended, kScanRight, kKeyEnter});
  EXPECT_EQ(runMainMenu(params), 3);
  expectFrameEquals(expectedMenu(3, 340, 540));
}

TEST_F(MainMenuTest, OtherKeysDoNothing) {
  // Up, Down, F1, Home, Esc, a letter, a digit, a Cyrillic letter, a space,
  // Backspace; then an extended key whose second code is 13, which is no
  // Enter; then Right and Enter.
  backend.pressKeys({kKeyExtended, kScanUp, kKeyExtended, kScanDown, kKeyExtended, 59, kKeyExtended, 71, kKeyEsc,
                     'a', '1', 0x8E, ' ', kKeyBackspace, kKeyExtended, kKeyEnter, kKeyExtended, kScanRight,
                     kKeyEnter});
  EXPECT_EQ(runMainMenu(params), 2);
  EXPECT_EQ(backend.keysLeft(), 0u);
  expectFrameEquals(expectedMenu(2, 150, 340));
}

TEST_F(MainMenuTest, EveryCallStartsAtTheFirstItem) {
  backend.pressKeys({kKeyExtended, kScanRight, kKeyEnter});
  EXPECT_EQ(runMainMenu(params), 2);
  backend.pressKeys({kKeyEnter});
  EXPECT_EQ(runMainMenu(params), 1);
  expectFrameEquals(expectedMenu(1, 0, 149));
}

TEST_F(MainMenuTest, ParameterRowIsResetOnlyBeforeParameterEntryWasLeft) {
  struct Row {
    bool escaped;
    std::uint16_t itemBefore;
    std::uint16_t itemAfter;
  };
  const Row rows[] = {{false, 4, 1}, {false, 1, 1}, {true, 4, 4}, {true, 6, 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "escaped " << row.escaped << ", item " << row.itemBefore);
    params = ModelParams{};
    params.sourceRate[2] = 101;
    params.rateStep = 1;
    params.escaped = row.escaped;
    params.item = row.itemBefore;
    backend.pressKeys({kKeyExtended, kScanRight, kKeyEnter});
    runMainMenu(params);
    EXPECT_EQ(params.item, row.itemAfter);
    EXPECT_EQ(params.escaped, row.escaped);
    EXPECT_EQ(params.sourceRate[2], 101);
    EXPECT_EQ(params.rateStep, 1);
  }
}

}  // namespace
