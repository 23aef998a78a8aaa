// Number texts of the results table.
#include "batch/report/table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// %g with `digits` significant digits, never in exponent form for the
// values a sweep gives (1e-4 up to 1e6).
std::string significant(double v, int digits) {
  char text[64];
  // Zero has no logarithm, so it must leave before the exponent is taken.
  if (v == 0) return "0";
  // The decimal exponent of the leading digit: 0.6912 gives -1, and with four digits 3 + 1 = 4
  // decimals, "0.6912".
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  if (exponent < -4 || exponent >= 7) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, v);
  } else {
    // Whole digits are never cut: 1234567 with four digits asks for -3 decimals, is held at 0 and
    // prints in full.
    std::snprintf(text, sizeof text, "%.*f", std::max(0, digits - 1 - exponent), v);
  }
  return text;
}

// A value at the decimal place of the second significant digit of its bar
// (no decimals for a bar of 10 or more, at most 12).
std::string toBarPlace(double v, double bar, std::string& barText) {
  char text[64];
  // Needs a bar above zero, which formatReportCell checks. A bar of 0.067 has exponent -2, hence 3
  // decimals, and a value of 0.6912 prints as "0.691"; a bar of 12 gives 0 decimals.
  const int decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(bar))), 0, 12);
  std::snprintf(text, sizeof text, "± %.*f", decimals, bar);
  barText = text;
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

}  // namespace

// The first case that applies decides the bar text: a missing value, then a bound, then no
// interval, then a half-width above zero. The exact text is added independently, so a cell without
// a simulated value can still show one.
void formatReportCell(const ReportValue& value, bool simulated, ReportCell& cell) {
  cell = ReportCell{};
  if (!simulated) {
    // Exact values alone: they are the values.
    cell.value = value.exactUnderflow ? "<1e-290" : std::isfinite(value.exact) ? significant(value.exact, 4) : "–";
    return;
  }
  if (!std::isfinite(value.value)) {
    cell.value = "–";
  } else if (std::isfinite(value.bound)) {
    cell.value = significant(value.value, 4);
    cell.bar = "below " + significant(value.bound, 2) + " (95%)";
  } else if (value.noInterval) {
    cell.value = significant(value.value, 4);
    cell.bar = "no interval";
  } else if (std::isfinite(value.halfWidth) && value.halfWidth > 0) {
    cell.value = toBarPlace(value.value, value.halfWidth, cell.bar);
  } else {
    cell.value = significant(value.value, 4);
  }
  if (std::isfinite(value.exact)) cell.exact = "exact " + significant(value.exact, 4);
  // Comes last so that the underflow text replaces any exact number set just before.
  if (value.exactUnderflow) cell.exact = "exact <1e-290";
}

std::string formatRate(double rate) {
  if (!std::isfinite(rate)) return "–";
  char text[64];
  // Ten significant digits without trailing zeros, so a rate stored as 0.30000000000000004 prints
  // as "0.3".
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

std::string formatCapped(const ReportRow& row) {
  if (row.replications <= 0) return "";
  return std::to_string(row.capped) + " of " + std::to_string(row.replications);
}

bool reportTableBySource(const ReportData& data) { return data.sources > 3 || data.timeAndUse; }

std::vector<const char*> bySourceColumns(const ReportData& data) {
  if (data.timeAndUse) return {"P", "M", "T", "U"};
  return {"P", "M"};
}

// T and U count only when the table shows them; U is tested once per row because it belongs to the
// device, not to a source.
bool reportHasExact(const ReportData& data) {
  for (const ReportRow& row : data.rows) {
    if (data.timeAndUse && std::isfinite(row.U.exact)) return true;
    for (int k = 1; k <= data.sources; ++k) {
      if (std::isfinite(row.P[k].exact) || std::isfinite(row.M[k].exact)) return true;
      if (data.timeAndUse && std::isfinite(row.T[k].exact)) return true;
    }
  }
  return false;
}

bool reportHasCapped(const ReportData& data) {
  return std::any_of(data.rows.begin(), data.rows.end(), [](const ReportRow& row) { return row.capped > 0; });
}

// Asks whether realizations are known, not whether any was capped: a run with none capped still
// gets the column, with "0 of 8".
bool reportShowsCapped(const ReportData& data) {
  return data.simulated &&
         std::any_of(data.rows.begin(), data.rows.end(), [](const ReportRow& row) { return row.replications > 0; });
}
