// The report files of smo-batch --report: report.html and report.pdf, and
// the report's two charts as PNG for slides and documents.
#pragma once

#include <string>

#include "batch/report/report_data.h"

constexpr const char* kReportNames[4] = {"report.html", "report.pdf", "report-P.png", "report-M.png"};

// Writes the four files into the current folder; on failure `problem`
// holds one line naming the file and why.
bool writeReportFiles(const ReportData& data, std::string& problem);
