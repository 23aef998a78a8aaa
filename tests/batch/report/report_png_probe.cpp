// Counts the pixels of one colour in a PNG (a rendered report page or a
// browser's screenshot of it) and the bands of rows they fall in, for the
// report's script tests:
//   report_png_probe FILE RRGGBB TOLERANCE MIN_PIXELS MIN_BANDS [X0 Y0 X1 Y1]
// A band is a run of rows holding the colour, apart from the next by at
// least 40 rows without it, so two charts one above the other are two
// bands. Exits 0 when both minimums are met, 1 when not, 2 on bad input.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc != 6 && argc != 10) {
    std::fprintf(stderr, "usage: %s FILE RRGGBB TOLERANCE MIN_PIXELS MIN_BANDS [X0 Y0 X1 Y1]\n", argv[0]);
    return 2;
  }
  cairo_surface_t* image = cairo_image_surface_create_from_png(argv[1]);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 2;
  }
  const unsigned rgb = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 16));
  const int tolerance = std::atoi(argv[3]);
  const long minPixels = std::atol(argv[4]);
  const int minBands = std::atoi(argv[5]);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  int x0 = 0, y0 = 0, x1 = width - 1, y1 = height - 1;
  if (argc == 10) {
    x0 = std::atoi(argv[6]);
    y0 = std::atoi(argv[7]);
    x1 = std::atoi(argv[8]) < width ? std::atoi(argv[8]) : width - 1;
    y1 = std::atoi(argv[9]) < height ? std::atoi(argv[9]) : height - 1;
  }
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  long pixels = 0;
  int bands = 0;
  int lastRow = -1000;
  for (int y = y0; y <= y1; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    bool found = false;
    for (int x = x0; x <= x1; ++x) {
      const unsigned p = row[x];
      bool close = true;
      for (const int shift : {0, 8, 16}) {
        close &= std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) <= tolerance;
      }
      if (close) {
        ++pixels;
        found = true;
      }
    }
    if (found) {
      if (y - lastRow > 40) ++bands;
      lastRow = y;
    }
  }
  cairo_surface_destroy(image);
  std::printf("%s: %ld pixels of %06X in %d bands\n", argv[1], pixels, rgb, bands);
  return pixels >= minPixels && bands >= minBands ? 0 : 1;
}
