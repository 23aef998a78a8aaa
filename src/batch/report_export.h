// The report files of smo-batch --report: report.html and report.pdf, and
// the report's two charts as PNG for slides and documents.
#pragma once

#include <string>
#include <vector>

#include "batch/options.h"
#include "batch/report_data.h"

constexpr const char* kReportNames[4] = {"report.html", "report.pdf", "report-P.png", "report-M.png"};

// Writes the four files into the current folder; on failure `problem`
// holds one line naming the file and why.
bool writeReportFiles(const ReportData& data, std::string& problem);

// The output names of a run, `names`, followed by the report's files when
// --report asks for them, for the check of every output before the run.
std::vector<const char*> outputNames(const char* const* names, int count, bool report);

// The closing line that says where the report went, when there is one.
void reportWritten(const BatchOptions& options);
