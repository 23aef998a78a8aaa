// The window's whole-number scale.
#include "platform/window_scale.h"

#include <algorithm>

#include "platform/graphics.h"

// Divides each side, dropping remainders, and takes the tighter axis: 1920×1080 gives min(3, 2) =
// 2.
int windowScale(int desktopWidth, int desktopHeight) {
  const int scale = std::min(desktopWidth / kScreenWidth, desktopHeight / kScreenHeight);
  return std::max(scale, 1);
}
