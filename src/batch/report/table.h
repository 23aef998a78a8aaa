// The table of results as text, shared by the page and the PDF: per device
// rate the value of each of P1..P3 and M1..M3 with its bar and its exact
// value, and how many realizations were capped. A report of more sources,
// or with T and U, has a row per rate and source instead: source, P, M
// (T), and per rate (U and) the capped count.
#pragma once

#include <string>
#include <vector>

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

// Whether the table has a row per rate and source (more than three
// sources, or T and U) rather than a column per quantity and source.
bool reportTableBySource(const ReportData& data);
// The quantities of a row of that table, by their column names.
std::vector<const char*> bySourceColumns(const ReportData& data);

// What T and U are, for the notes below the table.
constexpr const char* kTimeAndUseNote =
    "T: the mean time in the system per admitted request (its wait and its service). U: the share of time the "
    "device is busy.";

// Whether any row has an exact value or a capped realization.
bool reportHasExact(const ReportData& data);
bool reportHasCapped(const ReportData& data);
// Whether the table has a column of capped counts: simulated values whose
// realizations are known (a saved results file does not say).
bool reportShowsCapped(const ReportData& data);
