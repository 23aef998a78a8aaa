// Helpers for screen tests: a fixture with a fresh headless backend and
// framebuffer, and pixel checks that say where a screen went wrong.
//
// Usage:
//   class MyScreenTest : public HeadlessScreenTest {};
//   TEST_F(MyScreenTest, DrawsTheBar) {
//     backend.pressKeys({kKeyExtended, kScanRight, kKeyEnter});  // the key script
//     runSomething();
//     expectRegionColor(0, 10, 639, 40, 1);                      // every pixel blue
//     EXPECT_TRUE(textPixelsMatch(10, 20, toCp866("Выход"), 14));  // the glyphs in yellow
//     EXPECT_EQ(countColor(0, 0, 639, 479, 14), 0);
//     ExpectedFrame expected;                                   // or the whole frame
//     expected.fill(0, 10, 639, 40, 1);
//     expectFrameEquals(expected);
//   }
// A failing check reports the first differing (x, y) with the expected and
// the actual colour, and writes the frame as a PNG into $SMO_TEST_OUTPUT
// (named after the test), so the screen can be looked at.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/framebuffer.h"
#include "platform/headless_backend.h"

// Clears the framebuffer and puts the display in the state InitGraph leaves
// it in (all black, colour 15, solid fill in 15, lines of width 1).
void resetScreen();

// A fixture that installs a fresh HeadlessBackend for each test, resets the
// framebuffer, and puts the previous backend back afterwards.
class HeadlessScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HeadlessBackend backend;

 private:
  Backend* previous_ = nullptr;
};

// A colour as it reads in a message: "14 (yellow)".
std::string colorName(int color);

// Writes the current frame (or `frame`) to $SMO_TEST_OUTPUT as
// <suite>.<test>[-<label>].png and returns the path ("" when it could not).
std::string dumpScreen(std::string_view label = "");
std::string dumpFrame(const Framebuffer& frame, std::string_view label);

// Fails the test at the caller's line unless every pixel of (x1, y1)–(x2, y2),
// corners included, has `color`. Returns whether it passed.
bool expectRegionColor(int x1, int y1, int x2, int y2, int color,
                       std::source_location where = std::source_location::current());
bool expectPixelColor(int x, int y, int color, std::source_location where = std::source_location::current());

// A frame built by hand for expectFrameEquals: all black to begin with;
// pixels off the screen are ignored.
class ExpectedFrame {
 public:
  ExpectedFrame();
  void set(int x, int y, int color);
  void fill(int x1, int y1, int x2, int y2, int color);  // corners included
  void text(int x, int y, std::string_view cp866, int color);  // the glyphs' pixels, per kFont8x8
  const Framebuffer& frame() const { return *frame_; }

 private:
  std::unique_ptr<Framebuffer> frame_;
};

// Fails the test at the caller's line unless the current frame equals
// `expected` pixel for pixel; both frames are dumped when they differ.
bool expectFrameEquals(const ExpectedFrame& expected,
                       std::source_location where = std::source_location::current());
bool expectFrameEquals(const Framebuffer& expected,
                       std::source_location where = std::source_location::current());

// The number of pixels of `color` in (x1, y1)–(x2, y2), corners included,
// clipped to the screen.
int countColor(int x1, int y1, int x2, int y2, int color);

// Whether the text `cp866` drawn at (x, y) shows on the current frame: every
// pixel its glyphs set (per kFont8x8) has `color`. With `background` ≥ 0 the
// other pixels of its character cells must have that colour too. Use as
// EXPECT_TRUE(textPixelsMatch(...)).
[[nodiscard]] ::testing::AssertionResult textPixelsMatch(int x, int y, std::string_view cp866, int color,
                                                         int background = -1);
