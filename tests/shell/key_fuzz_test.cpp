// The whole program under random key scripts: menus, parameter entry with
// stray digits, points, commas and Backspaces, sweeps answered or stopped at
// any moment, the result charts. Whatever is typed, the program never ends
// but by "Выход" or an exhausted script, its screen holds only the sixteen
// colours, and its files stay whole: "laststat.rez" is one record or absent,
// "fileout.dat" whole groups of six well-formed lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "shell/program.h"
#include "sim/realization.h"
#include "support/scratch_directory.h"
#include "support/screen_test.h"

namespace {

constexpr std::uint64_t kNever = UINT64_MAX;  // hidden from the event loop's poll; ReadKey still takes it

// The keys the program gives a meaning to, and a few it does not, each a
// code sequence as the keyboard delivers it.
const std::vector<std::vector<std::uint8_t>> kKeys = {
    {kKeyEnter}, {kKeyEnter}, {kKeyEnter}, {kKeyEsc},
    {kKeyExtended, kScanUp}, {kKeyExtended, kScanDown}, {kKeyExtended, kScanLeft}, {kKeyExtended, kScanRight},
    {'0'}, {'1'}, {'2'}, {'5'}, {'9'}, {'.'}, {','}, {kKeyBackspace},
    {'n'}, {'N'}, {' '}, {'y'}, {0xAD /* н */}, {0xE2 /* т */}, {kKeyExtended, 59 /* F1 */},
};

// "-1.23456789012345E-0001 от источника 1  при Lобс =20" and CR LF: a value of
// 23 characters, the source, the rate.
bool wellFormedLine(const std::string& line, int source) {
  const std::string middle = " \xAE\xE2 \xA8\xE1\xE2\xAE\xE7\xAD\xA8\xAA\xA0 ";  // " от источника "
  if (line.size() < 23 + middle.size() + 1 + 12 + 1) return false;
  if (line[2] != '.' || line[17] != 'E') return false;
  if (line.compare(23, middle.size(), middle) != 0) return false;
  if (line[23 + middle.size()] != static_cast<char>('0' + source)) return false;
  const std::string tag = "  \xAF\xE0\xA8 L\xAE\xA1\xE1 =";  // "  при Lобс ="
  return line.compare(23 + middle.size() + 1, tag.size(), tag) == 0;
}

void expectWholeLog(const std::vector<std::uint8_t>& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  ASSERT_EQ(lines.size() % 6, 0u) << "whole groups of six";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(wellFormedLine(lines[i], static_cast<int>(i % 6) / 2 + 1)) << "line " << i << ": " << lines[i];
  }
}

class KeyFuzzTest : public HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    saved_ = realizationWatch;
    // Stray digits can make a sweep that never meets its rule; a cap keeps
    // each realization short, as smo-batch's does.
    realizationWatch = RealizationWatch{};
    realizationWatch.maxEvents = 200000;
  }
  void TearDown() override {
    realizationWatch = saved_;
    HeadlessScreenTest::TearDown();
  }

 private:
  RealizationWatch saved_{};
};

TEST_F(KeyFuzzTest, RandomKeyScriptsNeverBreakTheProgramOrItsFiles) {
  std::mt19937 random(20261224);
  int logged = 0, saved = 0;
  for (int script = 0; script < 600; ++script) {
    SCOPED_TRACE(testing::Message() << "script " << script);
    ScratchDirectory dir;
    program = ProgramData{};  // as at the start of a run: zero-filled
    HeadlessBackend keys;     // a script of its own, as a new run of the program
    Backend* const previous = setBackend(&keys);
    const int length = 1 + static_cast<int>(random() % 80);
    for (int i = 0; i < length; ++i) {
      // Half the keys come while a realization polls, half only when a
      // screen waits for one.
      const std::uint64_t after = random() % 2 == 0 ? 0 : kNever;
      for (std::uint8_t code : kKeys[random() % kKeys.size()]) keys.pressKey(code, after);
    }
    bool ended = false;
    try {
      EXPECT_EQ(runProgram(), 0);
      ended = true;
    } catch (const KeyScriptExhausted&) {
      ended = true;  // the program waited for a key the script did not have
    }
    EXPECT_TRUE(ended);
    setBackend(previous);

    const Framebuffer& frame = screen();
    bool sixteenColours = true;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) sixteenColours &= frame.pixels[y][x] < 16;
    }
    EXPECT_TRUE(sixteenColours);
    if (ScratchDirectory::exists("fileout.dat")) ++logged;
    if (ScratchDirectory::exists("laststat.rez")) ++saved;
    if (ScratchDirectory::exists("laststat.rez")) EXPECT_EQ(fileBytes("laststat.rez").size(), 1134u);
    if (ScratchDirectory::exists("fileout.dat")) expectWholeLog(fileBytes("fileout.dat"));
    if (HasFailure()) break;  // one script's failures are enough to read
  }
  // The scripts are meant to reach the sweep, its log and its save.
  EXPECT_GT(logged, 20);
  EXPECT_GT(saved, 5);
}

}  // namespace
