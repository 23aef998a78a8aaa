// The two closing messages of a realization: their texts, colours and
// tones, and the one key code the question reads.
#include "display/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/recording_backend.h"
#include "platform/cp866.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "support/screen_test.h"

namespace {

const std::string& oneDone() {
  static const std::string text = toCp866("Одна реализация завершена. Продолжать ?");
  return text;
}
const std::string& allDone() {
  static const std::string text = toCp866("Моделирование завершено. Нажмите ВВОД.");
  return text;
}

class PromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = setBackend(&backend);
    resetScreen();
    // A title and a stray mark in the top band, and the panels below it.
    OutTextXY(185, 3, "title that must go");
    PutPixel(5, 19, 14);
    Rectangle(20, 20, 620, 150);
  }
  void TearDown() override { setBackend(previous_); }

  // The band holds `text` at (x, 3) in `color` and nothing else.
  void expectBandShowsOnly(int x, const std::string& text, int color) {
    EXPECT_TRUE(textPixelsMatch(x, 3, text, color, 0));
    const int textPixels = countColor(x, 3, x + 8 * static_cast<int>(text.size()) - 1, 10, color);
    EXPECT_EQ(countColor(0, 0, 639, 19, 0), 640 * 20 - textPixels);
    expectRegionColor(20, 20, 620, 20, 15);  // the panels below stay
  }

  RecordingBackend backend;

 private:
  Backend* previous_ = nullptr;
};

// One code is read and no more; only Esc and the Latin N and n stop.
TEST_F(PromptsTest, EveryAnswer) {
  struct Row {
    const char* name;
    std::uint8_t key;
    bool stops;
  };
  const Row rows[] = {
      {"Enter", kKeyEnter, false},
      {"space", ' ', false},
      {"Y", 'Y', false},
      {"Esc", kKeyEsc, true},
      {"N", 'N', true},
      {"n", 'n', true},
      {"Cyrillic capital on the N key", static_cast<std::uint8_t>(toCp866("Т")[0]), false},
      {"Cyrillic small on the N key", static_cast<std::uint8_t>(toCp866("т")[0]), false},
      {"Cyrillic capital N", static_cast<std::uint8_t>(toCp866("Н")[0]), false},
      {"an extended key: only its first code", kKeyExtended, false},
  };
  for (bool last : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << row.name << (last ? ", last realization" : ""));
      backend.pressKey(row.key);
      backend.pressKey(kScanDown);  // must still be waiting afterwards
      bool abortFlag = false;
      askContinue(abortFlag, last);
      EXPECT_EQ(abortFlag, row.stops);
      EXPECT_EQ(backend.keysLeft(), 1u);
      backend.readKey();
    }
  }
}

TEST_F(PromptsTest, QuestionBetweenRealizationsIsSilent) {
  backend.pressKey(kKeyEnter);
  bool abortFlag = false;
  askContinue(abortFlag, false);
  expectBandShowsOnly(175, oneDone(), 15);
  EXPECT_TRUE(backend.tones().empty());
}

// The last realization's message sounds 1000 Hz for 2 s; a key typed while
// the tone sounds is the answer.
TEST_F(PromptsTest, LastRealizationSoundsTheHighToneAndTakesAKeyTypedMeanwhile) {
  bool messageDuringTone = false;
  backend.onDelay = [&] {
    messageDuringTone = textPixelsMatch(180, 3, allDone(), 15, 0);
    backend.pressKey('n');
  };
  bool abortFlag = false;
  askContinue(abortFlag, true);
  EXPECT_TRUE(messageDuringTone);
  EXPECT_TRUE(abortFlag);
  EXPECT_EQ(backend.tones(), (std::vector<Tone>{{1000, 2000}}));
  EXPECT_EQ(backend.soundingHz(), 0u);
  expectBandShowsOnly(180, allDone(), 15);
}

TEST_F(PromptsTest, EarlyExitInRedWithTheLowTone) {
  const std::string message = toCp866("Досрочный выход: моделирование не завершено !");
  bool messageDuringTone = false;
  backend.onDelay = [&] { messageDuringTone = textPixelsMatch(150, 3, message, 4, 0); };
  showEarlyExit();
  EXPECT_TRUE(messageDuringTone);
  expectBandShowsOnly(150, message, 4);
  EXPECT_EQ(backend.tones(), (std::vector<Tone>{{500, 2000}}));
  EXPECT_EQ(backend.soundingHz(), 0u);
  EXPECT_EQ(GetColor(), 4);
  EXPECT_EQ(backend.keysLeft(), 0u);
}

}  // namespace
