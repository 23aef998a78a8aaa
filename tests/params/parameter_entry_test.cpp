// Menu item 1: the list and the field editor in turn on the program's
// parameters, until Esc in either, then a cleared screen.
#include "params/parameter_entry.h"

#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "screen_expectation.h"
#include "shell/program.h"

namespace {

class ParameterEntry : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    setDefaults(program.modelParams);
    paintScreen(8);
  }
  ModelParams& stored = program.modelParams;
};

TEST_F(ParameterEntry, EscInListEndsAtOnceWithClearedScreen) {
  press(kEsc);

  runParameterEntry();

  EXPECT_TRUE(stored.escaped);
  EXPECT_EQ(stored.item, 1);
  EXPECT_EQ(stored.sourceRate[1].value(), 100);
  expectFrameEquals(ExpectedScreen(0).frame());
}

TEST_F(ParameterEntry, EditsRowAfterRowUntilEsc) {
  press(kEnter + backspaces(8) + typed("50") + kDown  // row 1, then on to row 2
        + kEnter + backspaces(8) + typed("60") + kEnter  // row 2, cursor stays
        + kDown + kDown + kDown + kDown + kEnter + backspaces(8) + typed("0.5") + kUp  // row 6, up to 5
        + kEsc);

  runParameterEntry();

  EXPECT_EQ(backend.keysLeft(), 0u);
  EXPECT_EQ(stored.sourceRate[1].value(), 50);
  EXPECT_EQ(stored.sourceRate[2].value(), 60);
  EXPECT_EQ(stored.sourceRate[3].value(), 92);
  EXPECT_EQ(stored.rateTo.value(), 0.5);
  EXPECT_EQ(stored.rateStep.value(), 1);
  EXPECT_EQ(stored.item, 5);
  EXPECT_TRUE(stored.escaped);
  expectFrameEquals(ExpectedScreen(0).frame());
}

TEST_F(ParameterEntry, EscAfterTypingStoresNothingAndNextVisitOpensOnSameRow) {
  // First visit: down to row 3, type, then Esc in the field.
  press(kDown + kDown + kEnter + backspaces(8) + typed("55") + kEsc);
  runParameterEntry();
  EXPECT_EQ(stored.sourceRate[3].value(), 92);
  EXPECT_EQ(stored.item, 3);
  EXPECT_TRUE(stored.escaped);
  expectFrameEquals(ExpectedScreen(0).frame());

  // Second visit: the list opens on row 3, and the flag left by the first
  // visit no longer stops the editor.
  press(kEnter + backspaces(8) + typed("7") + kEnter + kEsc);
  runParameterEntry();
  EXPECT_EQ(backend.keysLeft(), 0u);
  EXPECT_EQ(stored.sourceRate[3].value(), 7);
  EXPECT_EQ(stored.item, 3);
}

}  // namespace
