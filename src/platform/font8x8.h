// The 8×8 bitmap font of the display, one glyph per CP866 code.
#pragma once

#include <cstdint>

// kFont8x8[code][row]: row 0 is the top; bit 7 is the leftmost pixel.
extern const std::uint8_t kFont8x8[256][8];
