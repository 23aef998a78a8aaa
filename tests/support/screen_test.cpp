// Screen test helpers: the headless fixture, PNG dumps and pixel checks.
#include "support/screen_test.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/font8x8.h"
#include "platform/graphics.h"

namespace {

// Indexed by colour number, 0 to 15; colorName checks the range before it reads an entry.
const char* const kColorNames[16] = {
    "black",      "blue",        "green",      "cyan",       "red",           "magenta", "brown",  "light grey",
    "dark grey",  "light blue",  "light green", "light cyan", "light red", "light magenta", "yellow", "white",
};

// "Suite.Test", or "no-test" outside a test.
std::string currentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return "no-test";
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // A slash left in the name would make dumpFrame's path point into a subfolder that it does not
  // create.
  for (char& c : name)
    if (c == '/') c = '_';  // parameterised names
  return name;
}

// An empty path is how dumpFrame reports that nothing was written, so its result can be passed
// here unchecked.
std::string dumpNote(const std::string& path) {
  return path.empty() ? std::string(" (frame not written: SMO_TEST_OUTPUT unset or not writable)")
                      : " (frame written to " + path + ")";
}

}  // namespace

void resetScreen() { resetFramebuffer(screen()); }

void HeadlessScreenTest::SetUp() {
  previous_ = setBackend(&backend);
  resetScreen();
}

// The installed backend is a member of this fixture, so the previous one has to be back in place
// before the fixture is destroyed.
void HeadlessScreenTest::TearDown() { setBackend(previous_); }

std::string colorName(int color) {
  if (color < 0 || color > 15) return std::to_string(color) + " (not a colour)";
  return std::to_string(color) + " (" + kColorNames[color] + ")";
}

std::string dumpFrame(const Framebuffer& frame, std::string_view label) {
  const char* folder = std::getenv("SMO_TEST_OUTPUT");
  // An unset and an empty variable both turn dumping off; the checks still report their failures,
  // just without a picture.
  if (!folder || !*folder) return "";
  std::error_code error;
  // The error code keeps a folder that cannot be created from throwing; its value is not looked
  // at, since the result of writePng decides what is returned.
  std::filesystem::create_directories(folder, error);
  // A second dump of the same name in one test gets a number, so none
  // overwrites another.
  static std::string lastTest;
  // Kept between calls and emptied when the test name changes. The names start with the test's own
  // name, so only dumps within one test can clash.
  static std::set<std::string> namesInTest;
  const std::string test = currentTestName();
  if (test != lastTest) {
    lastTest = test;
    namesInTest.clear();
  }
  std::string base = test;
  if (!label.empty()) base += "-" + std::string(label);
  std::string name = base;
  // insert reports false while a name is taken, so the number grows until one is free: a second
  // "S.T-actual" becomes "S.T-actual-2", a third "S.T-actual-3".
  for (int n = 2; !namesInTest.insert(name).second; ++n) name = base + "-" + std::to_string(n);
  const std::string path = (std::filesystem::path(folder) / (name + ".png")).string();
  return writePng(frame, path) ? path : "";
}

std::string dumpScreen(std::string_view label) { return dumpFrame(screen(), label); }

// Scans row by row from the top and stops at the first wrong pixel, so one bad region gives one
// failure and one dump. A region with x1 > x2 or y1 > y2 has no pixels and passes.
bool expectRegionColor(int x1, int y1, int x2, int y2, int color, std::source_location where) {
  const Framebuffer& frame = screen();
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      // A coordinate off the screen reads as -1, which matches no colour from 0 to 15, so a region
      // reaching past the edge fails instead of reading outside the array.
      const int actual = (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) ? frame.pixels[y][x] : -1;
      if (actual != color) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "region (" << x1 << ", " << y1 << ")–(" << x2 << ", " << y2 << ") should be " << colorName(color)
            << ", but pixel (" << x << ", " << y << ") is "
            << (actual < 0 ? std::string("off the screen") : colorName(actual)) << dumpNote(dumpScreen());
        return false;
      }
    }
  }
  return true;
}

bool expectPixelColor(int x, int y, int color, std::source_location where) {
  return expectRegionColor(x, y, x, y, color, where);
}

ExpectedFrame::ExpectedFrame() : frame_(std::make_unique<Framebuffer>()) {
  std::memset(frame_.get(), 0, sizeof(Framebuffer));
}

// This bounds check is what lets fill and text run past the edges: both draw only through set.
void ExpectedFrame::set(int x, int y, int color) {
  if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
    frame_->pixels[y][x] = static_cast<std::uint8_t>(color);
}

void ExpectedFrame::fill(int x1, int y1, int x2, int y2, int color) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) set(x, y, color);
}

// The highest bit of a font row is its leftmost pixel, so a row byte of 0x81 sets columns 0 and 7.
// Unset bits leave the frame as it was, and x moves on 8 pixels per character without wrapping.
void ExpectedFrame::text(int x, int y, std::string_view cp866, int color) {
  for (unsigned char code : cp866) {
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (kFont8x8[code][row] & (0x80 >> col)) set(x + col, y + row, color);
    x += 8;
  }
}

bool expectFrameEquals(const ExpectedFrame& expected, std::source_location where) {
  return expectFrameEquals(expected.frame(), where);
}

// Goes through the whole frame even after a mismatch, so the message can give the total as well as
// the first differing pixel in row order.
bool expectFrameEquals(const Framebuffer& expected, std::source_location where) {
  const Framebuffer& frame = screen();
  int differing = 0;
  int firstX = -1;
  int firstY = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (frame.pixels[y][x] != expected.pixels[y][x]) {
        if (differing++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
  }
  if (differing == 0) return true;
  // Both frames are written before the failure is reported, because the message names their paths;
  // the labels tell the two files apart.
  const std::string actualPath = dumpScreen("actual");
  const std::string expectedPath = dumpFrame(expected, "expected");
  ADD_FAILURE_AT(where.file_name(), where.line())
      << differing << " pixels differ; the first is (" << firstX << ", " << firstY << "): expected "
      << colorName(expected.pixels[firstY][firstX]) << ", actual " << colorName(frame.pixels[firstY][firstX])
      << dumpNote(actualPath) << dumpNote(expectedPath);
  return false;
}

int countColor(int x1, int y1, int x2, int y2, int color) {
  const Framebuffer& frame = screen();
  int count = 0;
  // Clamping keeps the reads inside the array, so a region wholly off the screen counts 0, where
  // expectRegionColor would fail.
  for (int y = std::max(y1, 0); y <= std::min(y2, kScreenHeight - 1); ++y)
    for (int x = std::max(x1, 0); x <= std::min(x2, kScreenWidth - 1); ++x)
      if (frame.pixels[y][x] == color) ++count;
  return count;
}

::testing::AssertionResult textPixelsMatch(int x, int y, std::string_view cp866, int color, int background) {
  const Framebuffer& frame = screen();
  for (std::size_t i = 0; i < cp866.size(); ++i) {
    const auto code = static_cast<unsigned char>(cp866[i]);
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        // Each character has a cell 8 pixels wide: with x = 10, column 3 of the third character (i
        // = 2) is at 10 + 16 + 3 = 29.
        const int px = x + 8 * static_cast<int>(i) + col;
        const int py = y + row;
        // Text cut off by the screen edge is judged by its visible pixels alone.
        if (px < 0 || px >= kScreenWidth || py < 0 || py >= kScreenHeight) continue;
        const bool set = kFont8x8[code][row] & (0x80 >> col);
        // With the default background of -1, pixels beside the glyph may have any colour, which
        // suits text over a pattern.
        if (!set && background < 0) continue;
        const int expected = set ? color : background;
        const int actual = frame.pixels[py][px];
        if (actual != expected) {
          std::ostringstream message;
          message << "character " << i + 1 << " (code " << static_cast<int>(code) << ") of the text at (" << x
                  << ", " << y << "): pixel (" << px << ", " << py << ") "
                  << (set ? "of the glyph" : "beside the glyph") << " should be " << colorName(expected)
                  << ", but is " << colorName(actual) << dumpNote(dumpScreen());
          // The failure is returned rather than recorded, so the EXPECT_TRUE around the call
          // reports it at the caller's line.
          return ::testing::AssertionFailure() << message.str();
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}
