// The table of results as text, shared by the page and the PDF: per device
// rate the value of each of P1..P3 and M1..M3 with its bar and its exact
// value, and how many realizations were capped.
#pragma once

#include <string>

#include "batch/report/report_data.h"

struct ReportCell {
  std::string value;  // "0.6912", or "–" when absent
  std::string bar;    // "± 0.067", "no interval", "below 0.00012 (95%)" for a bound, or empty without a bar
  std::string exact;  // "exact 0.6801", or empty without an exact value
};

// The number texts: a bar with two significant digits and the value to the
// same decimal place; without a bar, four significant digits; an exact
// value with four.
void formatReportCell(const ReportValue& value, bool simulated, ReportCell& cell);
std::string formatRate(double rate);
// "0 of 8", "1 of 1"; empty when no realization was run.
std::string formatCapped(const ReportRow& row);

// Whether any row has an exact value or a capped realization.
bool reportHasExact(const ReportData& data);
bool reportHasCapped(const ReportData& data);
// Whether the table has a column of capped counts: simulated values whose
// realizations are known (a saved results file does not say).
bool reportShowsCapped(const ReportData& data);
