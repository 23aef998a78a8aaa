// report.pdf: the report for printing on A4: what was run, the two charts
// (the same drawing as the page's) and the table of results, drawn with
// cairo onto PDF pages, the table going on over as many pages as it needs.
#pragma once

#include <string>

#include "batch/report/report_data.h"

// The PDF document as bytes; throws std::bad_alloc when memory ran out and
// std::runtime_error when cairo failed otherwise (see checkCairoDocument).
void renderReportPdf(const ReportData& data, std::string& pdf);
