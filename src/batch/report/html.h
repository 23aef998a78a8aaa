// report.html: one self-contained page with what was run, the two charts
// as inline SVG, and the table of results. It needs no script and names no
// address outside itself, reads on a phone and prints on A4.
#pragma once

#include <string>

#include "batch/report/report_data.h"

// Text made safe inside an element or a quoted attribute: & < > " '.
std::string escapeMarkup(const std::string& text);

// A chart's SVG document made fit to stand inside the page: no XML
// declaration or namespace declarations, a viewBox that scales to the
// width of the page, and every id (and every reference to one) given
// `idPrefix`, so two charts on one page keep their own glyphs and clips.
std::string inlineSvg(const std::string& svg, const std::string& idPrefix, const std::string& label);

void formatReportHtml(const ReportData& data, std::string& html);
