// Reads a screenshot of the program's window (binary PPM) and checks the
// main menu bar on it, for the window test. The picture is expected to be
// the 640×480 screen scaled by a whole number and centred, every screen
// pixel a uniform square of that many window pixels.
//
//   window_probe SHOT.ppm menu ITEM [SCALE]
//     exits 0 when the bar shows item ITEM highlighted (cyan area with
//     yellow text) and the other items normal (blue with light grey text),
//     the screen above and below the bar black, and (if given) the scale is
//     SCALE; else prints what is wrong and exits 1.
//   window_probe SHOT.ppm text X Y COLOR BACKGROUND TEXT
//     exits 0 when the screen shows TEXT (UTF-8, drawn in CP866 with the
//     program's 8×8 font) at (X, Y): every glyph pixel in palette colour
//     COLOR, every other pixel of its cells in BACKGROUND.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/font8x8.h"
#include "platform/palette.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr unsigned kBlack = 0x000000, kBlue = 0x0000AA, kCyan = 0x00AAAA, kLightGrey = 0xAAAAAA,
                   kYellow = 0xFFFF55;

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  unsigned at(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }
};

// Reads a binary PPM of 8 or 16 bits per sample, keeping 8 bits.
bool readPpm(const char* path, Picture& picture) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  int maxValue = 0;
  bool complete = std::fscanf(file, "P6 %d %d %d", &picture.width, &picture.height, &maxValue) == 3 &&
                  (maxValue == 255 || maxValue == 65535) && std::fgetc(file) != EOF;
  if (complete) {
    const std::size_t samples = static_cast<std::size_t>(picture.width) * picture.height * 3;
    const std::size_t bytesPerSample = maxValue == 255 ? 1 : 2;
    std::vector<unsigned char> raw(samples * bytesPerSample);
    complete = std::fread(raw.data(), 1, raw.size(), file) == raw.size();
    picture.rgb.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) picture.rgb[i] = raw[i * bytesPerSample];  // the high byte first
  }
  std::fclose(file);
  return complete;
}

// The screen as the window shows it: scale and offset of the 640×480 picture.
struct Screen {
  const Picture& picture;
  int scale, left, top;
  // The colour of screen pixel (x, y), or -1 when its square is not uniform.
  long color(int x, int y) const {
    const unsigned first = picture.at(left + x * scale, top + y * scale);
    for (int dy = 0; dy < scale; ++dy)
      for (int dx = 0; dx < scale; ++dx)
        if (picture.at(left + x * scale + dx, top + y * scale + dy) != first) return -1;
    return first;
  }
};

int fail(const std::string& message) {
  std::printf("window_probe: %s\n", message.c_str());
  return 1;
}

std::string hex(long color) {
  if (color < 0) return "a non-uniform square (not nearest-neighbour scaling)";
  char text[24];
  std::snprintf(text, sizeof text, "%06lX", color);
  return text;
}

unsigned paletteColor(int index) {
  const Rgb& rgb = kPalette[index & 15];
  return (unsigned{rgb.r} << 16) | (unsigned{rgb.g} << 8) | unsigned{rgb.b};
}

int checkText(const Screen& screen, int x, int y, int color, int background, const std::string& utf8) {
  const std::string cp866 = toCp866(utf8);
  for (std::size_t i = 0; i < cp866.size(); ++i) {
    const auto code = static_cast<unsigned char>(cp866[i]);
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        const int px = x + 8 * static_cast<int>(i) + col;
        const int py = y + row;
        const bool set = kFont8x8[code][row] & (0x80 >> col);
        const long expected = paletteColor(set ? color : background);
        const long actual = screen.color(px, py);
        if (actual != expected)
          return fail("character " + std::to_string(i + 1) + " of \"" + utf8 + "\": (" + std::to_string(px) + ", " +
                      std::to_string(py) + ") is " + hex(actual) + ", not " + hex(expected));
      }
  }
  std::printf("window_probe: \"%s\" at (%d, %d)\n", utf8.c_str(), x, y);
  return 0;
}

int checkMenu(const Screen& screen, int highlighted) {

  // The item areas as the bar shows them: the columns each item owns.
  const int itemFrom[4] = {0, 150, 340, 540};
  const int itemTo[4] = {149, 339, 539, 639};
  for (int y = 0; y < kHeight; ++y) {
    const bool inBar = y >= 10 && y <= 40;
    for (int x = 0; x < kWidth; ++x) {
      if (!inBar && (y % 7 != 0 && x % 7 != 0)) continue;  // a grid is enough off the bar
      const long c = screen.color(x, y);
      if (!inBar) {
        if (c != kBlack) return fail("(" + std::to_string(x) + ", " + std::to_string(y) + ") off the bar is " + hex(c));
        continue;
      }
      int item = 1;
      while (x > itemTo[item - 1]) ++item;
      const bool isHighlighted = item == highlighted;
      // Columns 150, 340 and 540 belong to either neighbour, depending on
      // which was drawn last; they are checked only for being a bar colour.
      const bool border = x == 150 || x == 340 || x == 540;
      const unsigned area = isHighlighted ? kCyan : kBlue;
      const unsigned text = isHighlighted ? kYellow : kLightGrey;
      if (border ? (c != kBlue && c != kCyan) : (c != static_cast<long>(area) && c != static_cast<long>(text)))
        return fail("(" + std::to_string(x) + ", " + std::to_string(y) + ") in item " + std::to_string(item) +
                    (isHighlighted ? " (highlighted)" : "") + " is " + hex(c));
    }
  }
  // Each item shows its text: some text pixels, and the area colour around.
  for (int item = 1; item <= 4; ++item) {
    const bool isHighlighted = item == highlighted;
    int textPixels = 0;
    int areaPixels = 0;
    for (int y = 10; y <= 40; ++y)
      for (int x = itemFrom[item - 1] + 1; x < itemTo[item - 1]; ++x) {
        const long c = screen.color(x, y);
        if (c == static_cast<long>(isHighlighted ? kYellow : kLightGrey)) ++textPixels;
        if (c == static_cast<long>(isHighlighted ? kCyan : kBlue)) ++areaPixels;
      }
    if (textPixels < 20) return fail("item " + std::to_string(item) + " shows no text");
    if (areaPixels < 1000) return fail("item " + std::to_string(item) + " shows no area");
  }
  std::printf("window_probe: menu with item %d highlighted, scale %d×\n", highlighted, screen.scale);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  if (!((mode == "menu" && argc >= 4) || (mode == "text" && argc == 8)))
    return fail("usage: window_probe SHOT.ppm menu ITEM [SCALE] | text X Y COLOR BACKGROUND TEXT");
  Picture picture;
  if (!readPpm(argv[1], picture)) return fail(std::string("cannot read ") + argv[1] + " as a binary PPM");
  const int scale = std::min(picture.width / kWidth, picture.height / kHeight);
  if (scale < 1) return fail("the window is " + std::to_string(picture.width) + "×" + std::to_string(picture.height));
  const Screen screen{picture, scale, (picture.width - kWidth * scale) / 2, (picture.height - kHeight * scale) / 2};
  if (mode == "text")
    return checkText(screen, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), argv[7]);
  if (argc > 4 && scale != std::atoi(argv[4]))
    return fail("the screen is scaled " + std::to_string(scale) + "×, not " + argv[4] + "×");
  return checkMenu(screen, std::atoi(argv[3]));
}
