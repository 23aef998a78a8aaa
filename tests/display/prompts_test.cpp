// The two closing messages of a realization: their texts, colours and
// tones, and the one key code the question reads.
#include "display/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "display/recording_backend.h"
#include "platform/cp866.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "support/russian_layout.h"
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

std::uint8_t cp866(const char* utf8) { return static_cast<std::uint8_t>(toCp866(utf8)[0]); }

// One code is read and no more. Esc, the N key in any layout (т, Т in the
// Russian one) and Н, н stop; every other key goes on, a Latin letter by
// what it types whatever key it is on.
TEST_F(PromptsTest, EveryAnswer) {
  struct Row {
    const char* name;
    std::uint8_t latinKey;  // the key it is typed on, kNoLatinKey if none is known
    std::uint8_t code;
    bool stops;
  };
  const Row rows[] = {
      {"Enter", kNoLatinKey, kKeyEnter, false},
      {"space", ' ', ' ', false},
      {"Y", 'y', 'Y', false},
      {"Esc", kNoLatinKey, kKeyEsc, true},
      {"N", 'n', 'N', true},
      {"n", 'n', 'n', true},
      {"n with no key known", kNoLatinKey, 'n', true},
      {"т on the N key, Russian layout", 'n', cp866("т"), true},
      {"Т on the N key, Russian layout", 'n', cp866("Т"), true},
      {"т on the T key, a phonetic layout", 't', cp866("т"), false},
      {"т with no key known", kNoLatinKey, cp866("т"), false},
      {"Н on the Y key, Russian layout", 'y', cp866("Н"), true},
      {"н on the Y key, Russian layout", 'y', cp866("н"), true},
      {"н on the N key, a phonetic layout", 'n', cp866("н"), true},
      {"н with no key known", kNoLatinKey, cp866("н"), true},
      {"b on the N key, another Latin layout", 'n', 'b', false},
      {"ы on the S key, Russian layout", 's', cp866("ы"), false},
      {"ю on the point key, Russian layout", '.', cp866("ю"), false},
      {"an extended key: only its first code", kNoLatinKey, kKeyExtended, false},
  };
  for (bool last : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << row.name << (last ? ", last realization" : ""));
      backend.pressKeyOn(row.latinKey, row.code);
      backend.pressKey(kScanDown);  // must still be waiting afterwards
      bool abortFlag = false;
      askContinue(abortFlag, last);
      EXPECT_EQ(abortFlag, row.stops);
      EXPECT_EQ(backend.keysLeft(), 1u);
      backend.readKey();
    }
  }
}

// The same answers typed as a user with the Russian layout types them.
TEST_F(PromptsTest, RussianLayoutAnswers) {
  const std::pair<const char*, bool> answers[] = {{"т", true},  {"Т", true},  {"н", true}, {"Н", true},
                                                  {"д", false}, {"ю", false}, {"1", false}};
  for (const auto& [typed, stops] : answers) {
    SCOPED_TRACE(typed);
    typeInRussianLayout(backend, typed);
    bool abortFlag = false;
    askContinue(abortFlag, false);
    EXPECT_EQ(abortFlag, stops);
    EXPECT_EQ(backend.keysLeft(), 0u);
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
