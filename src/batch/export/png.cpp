// The result charts, drawn into the framebuffer and saved as PNG.
#include "batch/export/png.h"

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
    std::string png;
    if (!encodePng(screen(), png)) {
      problem = problemLine(std::string("could not write ") + kChartNames[chart]);
      return false;
    }
    if (!writeOutputFile(kChartNames[chart], png, problem)) return false;
  }
  return true;
}
