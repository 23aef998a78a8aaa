// Writes the report files, each whole or not at all through a temporary
// file beside it.
#include "batch/report/report_files.h"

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
