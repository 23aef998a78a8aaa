// The report files of smo-batch --report: report.html and report.pdf, and
// the report's two charts as PNG for slides and as SVG and PDF figures one
// column of a paper wide, for LaTeX and documents.
#pragma once

#include <string>

#include "batch/report/report_data.h"

constexpr const char* kReportNames[8] = {"report.html",  "report.pdf",   "report-P.png", "report-M.png",
                                         "report-P.svg", "report-M.svg", "report-P.pdf", "report-M.pdf"};

// Writes the eight files into the current folder; on failure `problem`
// holds one line naming the file and why.
bool writeReportFiles(const ReportData& data, std::string& problem);
