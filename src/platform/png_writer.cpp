// The framebuffer as a PNG picture, for screens that a test finds wrong.
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/framebuffer.h"
#include "platform/palette.h"
#include "platform/regular_file.h"

namespace {

// Called from libpng's C code, which no exception may cross: running out
// of memory is turned into libpng's own error, which jumps back to
// encodePng once the exception is over.
void appendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    bytes->append(reinterpret_cast<const char*>(data), size);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

}  // namespace

bool encodePng(const Framebuffer& frame, std::string& bytes) {
  bytes.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // One row of RGB triples; libpng reports its errors by jumping back here,
  // so the row lives outside the jump and nothing after setjmp is lost.
  static thread_local png_byte row[kScreenWidth * 3];
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &bytes, &appendBytes, &flushNothing);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb& rgb = kPalette[frame.pixels[y][x] & 15];
      row[3 * x] = rgb.r;
      row[3 * x + 1] = rgb.g;
      row[3 * x + 2] = rgb.b;
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writePng(const Framebuffer& frame, const std::string& path) {
  std::string bytes;
  if (!encodePng(frame, bytes)) return false;
  int fd = -1;
  int error = 0;
  if (createRegularFile(path.c_str(), fd, error) != RegularOpen::opened) return false;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}
