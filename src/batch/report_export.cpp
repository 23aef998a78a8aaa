// Writes the report files, the page first.
#include "batch/report_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch/batch_messages.h"
#include "batch/report_chart.h"
#include "batch/report_html.h"
#include "batch/report_pdf.h"

namespace {

// The PNG charts at twice the chart's size, sharp on a projector.
constexpr double kPngScale = 2;

// Writes the report to the current folder in the order of kReportNames: the page formatted in
// memory, then the PDF, then the P and M charts. The first failure ends the run, and files already
// written stay there.
bool writeText(const char* name, const std::string& text, std::string& problem) {
  std::FILE* file = std::fopen(name, "wb");
  bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
  // write.
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) problem = problemLine(std::string("could not write ") + name + ": " + std::strerror(errno));
  return ok;
}

}  // namespace

bool writeReportFiles(const ReportData& data, std::string& problem) {
  std::string html;
  formatReportHtml(data, html);
  if (!writeText(kReportNames[0], html, problem)) return false;
  std::string why;
  if (!writeReportPdf(data, kReportNames[1], why) ||
      !writeChartPng(data, ReportQuantity::P, kPngScale, kReportNames[2], why) ||
      !writeChartPng(data, ReportQuantity::M, kPngScale, kReportNames[3], why)) {
    // writeText has already made its own full line; the PDF and chart writers' reason becomes one
    // here.
    problem = problemLine(why);
    return false;
  }
  return true;
}
