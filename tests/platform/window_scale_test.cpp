// The window's scale: the largest whole number at which 640×480 fits the
// usable desktop, never below 1.
#include "platform/window_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowScale, LargestWholeScaleThatFits) {
  struct Row {
    int width, height, scale;
  };
  const Row rows[] = {
      {1366, 768, 1},    // 2× would need 960 rows
      {1280, 960, 2},    // exactly 2×
      {1279, 960, 1},    // one column short of it
      {1920, 1080, 2},   // the height decides
      {1920, 1040, 2},   // with a panel
      {2560, 1440, 3},
      {2560, 1400, 2},   // 2560×1440 less a panel
      {3840, 2160, 4},   // 4.5 times the height, 6 times the width
      {7680, 4320, 9},
      {640, 480, 1},
      {600, 400, 1},     // smaller than the screen: still a window
      {0, 0, 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(windowScale(row.width, row.height), row.scale) << row.width << "×" << row.height;
  }
}

}  // namespace
