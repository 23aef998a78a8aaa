// The result charts, drawn into the framebuffer and saved as PNG.
#include "batch/export/png.h"

#include <new>

#include "batch/messages.h"
#include "batch/export/output_file.h"
#include "platform/framebuffer.h"
#include "results/result_charts.h"

// The six result charts, drawn by the results view's own code into the
// framebuffer, each saved as a PNG.
bool writeChartFiles(const ResultsTable& table, std::string& problem) {
  screen().discardDrawing = false;
  for (int chart = 1; chart <= 6; ++chart) {
    drawResultChart(chart, table);  // its closing key is answered by the backend
    // The picture is made in memory, so memory is all its making can lack.
    const auto encode = [](std::string& png) {
      if (!encodePng(screen(), png)) throw std::bad_alloc();
    };
    if (!writeMadeFile(kChartNames[chart], encode, problem)) return false;
  }
  return true;
}
