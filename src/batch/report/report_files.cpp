// Writes the report files, each whole or not at all through a temporary
// file beside it.
#include "batch/report/report_files.h"

#include <cstdio>
#include <iterator>

#include "batch/export/out_folder.h"
#include "batch/export/output_file.h"
#include "batch/report/chart.h"
#include "batch/report/html.h"
#include "batch/report/pdf.h"

namespace {

// The PNG charts at twice the chart's size, sharp on a projector.
constexpr double kPngScale = 2;

}  // namespace

bool writeReportFiles(const ReportData& data, std::string& problem) {
  std::string bytes;
  formatReportHtml(data, bytes);
  if (!writeOutputFile(kReportNames[0], bytes, problem)) return false;
  renderReportPdf(data, bytes);
  if (!writeOutputFile(kReportNames[1], bytes, problem)) return false;
  renderChartPng(data, ReportQuantity::P, kPngScale, bytes);
  if (!writeOutputFile(kReportNames[2], bytes, problem)) return false;
  renderChartPng(data, ReportQuantity::M, kPngScale, bytes);
  return writeOutputFile(kReportNames[3], bytes, problem);
}

bool enterRunFolder(const BatchOptions& options, const char* const* names, int count, std::string& problem) {
  std::vector<const char*> all(names, names + count);
  if (options.report) all.insert(all.end(), std::begin(kReportNames), std::end(kReportNames));
  return enterOutFolder(options.outDir, all.data(), static_cast<int>(all.size()), problem);
}

void reportWritten(const BatchOptions& options) {
  if (options.report) std::fprintf(stderr, "report.html and report.pdf are in %s\n", options.outDir.c_str());
}
