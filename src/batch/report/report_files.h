// The report files of smo-batch --report: report.html and report.pdf, and
// the report's two charts as PNG for slides and documents.
#pragma once

#include <string>
#include <vector>

#include "batch/options.h"
#include "batch/report/report_data.h"

constexpr const char* kReportNames[4] = {"report.html", "report.pdf", "report-P.png", "report-M.png"};

// Writes the four files into the current folder; on failure `problem`
// holds one line naming the file and why.
bool writeReportFiles(const ReportData& data, std::string& problem);

// Enters the run's --out folder once every output is known to be writable
// there: `names`, and the report's files when --report asks for them (see
// enterOutFolder); false with one line in `problem` otherwise.
bool enterRunFolder(const BatchOptions& options, const char* const* names, int count, std::string& problem);

// The closing line that says where the report went, when there is one.
void reportWritten(const BatchOptions& options);
