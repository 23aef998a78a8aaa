// Draws the program's icon at build time: the main menu as the program
// shows it at start-up, drawn through the headless backend, shrunk to a
// 128×128 PNG (every icon pixel the average of a 5×5 square of the screen,
// the rows above and below the 4:3 picture transparent).
//
//   make_icon OUTPUT.png
#include <png.h>

#include <cstdio>
#include <vector>

#include "params/model_params.h"
#include "platform/backend.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "shell/main_menu.h"

namespace {

constexpr int kIconSize = 128;
constexpr int kShrink = kScreenWidth / kIconSize;                   // 5
constexpr int kPictureRows = kScreenHeight / kShrink;              // 96
constexpr int kTopRow = (kIconSize - kPictureRows) / 2;            // 16

bool writeRgba(const char* path, const std::vector<png_byte>& rgba) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kIconSize, kIconSize, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kIconSize; ++y) png_write_row(png, &rgba[static_cast<std::size_t>(y) * kIconSize * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.png\n");
    return 2;
  }
  HeadlessBackend backend;
  setBackend(&backend);
  std::int16_t driver = 0, mode = 0;
  InitGraph(driver, mode, "");
  ModelParams params{};
  backend.pressKey(kKeyEnter);  // the menu as drawn, item 1 highlighted
  runMainMenu(params);

  const Framebuffer& frame = screen();
  std::vector<png_byte> rgba(static_cast<std::size_t>(kIconSize) * kIconSize * 4, 0);
  for (int y = 0; y < kPictureRows; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      unsigned sum[3] = {0, 0, 0};
      for (int dy = 0; dy < kShrink; ++dy)
        for (int dx = 0; dx < kShrink; ++dx) {
          const Rgb& c = kPalette[frame.pixels[y * kShrink + dy][x * kShrink + dx] & 15];
          sum[0] += c.r;
          sum[1] += c.g;
          sum[2] += c.b;
        }
      png_byte* pixel = &rgba[(static_cast<std::size_t>(kTopRow + y) * kIconSize + x) * 4];
      for (int i = 0; i < 3; ++i) pixel[i] = static_cast<png_byte>((sum[i] + kShrink * kShrink / 2) / (kShrink * kShrink));
      pixel[3] = 255;
    }
  if (!writeRgba(argv[1], rgba)) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
