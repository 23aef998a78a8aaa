// Start-up and the way out: "Выход" at the first menu, headless.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/keyboard.h"
#include "shell/program.h"
#include "support/screen_test.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in an empty folder of its own, so any file the program
// reads or writes would show.
class StartupTest : public HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    previousFolder_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "smo-startup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previousFolder_);
    fs::remove_all(folder_);
    HeadlessScreenTest::TearDown();
  }
  fs::path folder_;

 private:
  fs::path previousFolder_;
};

TEST_F(StartupTest, ExitAtTheFirstMenuEndsWithStatusZeroAndTouchesNoFile) {
  // "Выход" is one step left of the first item.
  backend.pressKeys({kKeyExtended, kScanLeft, kKeyEnter});
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(backend.keysLeft(), 0u);
  EXPECT_EQ(program.menuChoice, 4);
  EXPECT_EQ(backend.textScreenClears(), 1);
  EXPECT_FALSE(backend.displayOpen()) << "the graphics display is closed on the way out";
  EXPECT_TRUE(fs::is_empty(folder_)) << "no file is read or written";
  // The defaults, the step given before the end rate.
  const ModelParams& p = program.modelParams;
  EXPECT_EQ(p.sourceRate[1], 100);
  EXPECT_EQ(p.sourceRate[2], 101);
  EXPECT_EQ(p.sourceRate[3], 92);
  EXPECT_EQ(p.rateFrom, 20);
  EXPECT_EQ(p.rateStep, 1);
  EXPECT_EQ(p.rateTo, 30);
  EXPECT_FALSE(p.escaped);
  EXPECT_EQ(p.item, 1);
}

}  // namespace
