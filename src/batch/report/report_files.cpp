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
  // Each made in memory as a whole and then written: a failure while it is
  // made (memory running out, in cairo's or in ours) leaves no file of it.
  using Render = void (*)(const ReportData&, ReportQuantity, std::string&);
  const auto chart = [&](const char* name, Render render, ReportQuantity quantity) {
    return writeMadeFile(name, [&](std::string& bytes) { render(data, quantity, bytes); }, problem);
  };
  return writeMadeFile(kReportNames[0], [&](std::string& bytes) { formatReportHtml(data, bytes); }, problem) &&
         writeMadeFile(kReportNames[1], [&](std::string& bytes) { renderReportPdf(data, bytes); }, problem) &&
         writeMadeFile(
             kReportNames[2], [&](std::string& bytes) { renderChartPng(data, ReportQuantity::P, kPngScale, bytes); },
             problem) &&
         writeMadeFile(
             kReportNames[3], [&](std::string& bytes) { renderChartPng(data, ReportQuantity::M, kPngScale, bytes); },
             problem) &&
         chart(kReportNames[4], &renderFigureSvg, ReportQuantity::P) &&
         chart(kReportNames[5], &renderFigureSvg, ReportQuantity::M) &&
         chart(kReportNames[6], &renderFigurePdf, ReportQuantity::P) &&
         chart(kReportNames[7], &renderFigurePdf, ReportQuantity::M);
}
