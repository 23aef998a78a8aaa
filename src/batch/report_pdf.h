// report.pdf: the report for printing on A4: what was run, the two charts
// (the same drawing as the page's) and the table of results, drawn with
// cairo onto PDF pages, the table going on over as many pages as it needs.
#pragma once

#include <string>

#include "batch/report_data.h"

// Writes the PDF to `path`; false with `problem` set when it cannot.
bool writeReportPdf(const ReportData& data, const std::string& path, std::string& problem);
