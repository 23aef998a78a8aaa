// results.csv: its rows and the file.
#include "batch/export/csv.h"

#include <algorithm>
#include <cmath>

#include "batch/exact_values.h"
#include "batch/export/output_file.h"
#include "batch/export/real_text.h"
#include "batch/value_marks.h"

void formatResultsCsv(const ResultsTable& table, const BatchSteps& steps, std::string& csv) {
  csv =
      "rate,P1,P2,P3,M1,M2,M3,relErrP1,relErrP2,relErrP3,relErrM1,relErrM2,relErrM3,"
      "arrivals1,arrivals2,arrivals3,refusals1,refusals2,refusals3,events,modelTime,end,stale";
  if (steps.exact != nullptr) csv += kExactCsvHeader;  // --exact: the textbook model's exact values
  if (steps.intervals) csv += kIntervalCsvHeader;
  csv += '\n';
  const int count = std::clamp<int>(table.count, 0, maxSteps);
  for (int i = 1; i <= count; ++i) {
    // A source whose statistics the realization never recomputed (a short
    // capped one) still holds the previous realization's P, M and measures:
    // those are left empty and named in the last column.
    OneBased<bool, 3> fresh;
    std::string stale;
    for (int k = 1; k <= 3; ++k) {
      fresh[k] = !steps.recorded || steps.step[i].statsUpdated[k];
      if (!fresh[k]) {
        const std::string n = std::to_string(k);
        stale += (stale.empty() ? "" : " ") + ("P" + n + " M" + n + " relErrP" + n + " relErrM" + n);
      }
    }
    // A textbook source that sent no request has no P, M or measures at all.
    OneBased<bool, 3> shown = fresh;
    for (int k = 1; k <= 3; ++k) shown[k] = fresh[k] && !(steps.intervals && withoutRequests(steps.step[i], k));
    const auto real = [&](int k, Real value) { return "," + (shown[k] ? storedRealText(value) : std::string()); };

    csv += storedRealText(table.rate[i]);
    for (int k = 1; k <= 3; ++k) csv += real(k, table.P[i][k]);
    for (int k = 1; k <= 3; ++k) csv += real(k, table.M[i][k]);
    if (steps.recorded) {
      const BatchStep& s = steps.step[i];
      for (int k = 1; k <= 3; ++k) csv += real(k, s.relErrP[k]);
      for (int k = 1; k <= 3; ++k) csv += real(k, s.relErrM[k]);
      for (int k = 1; k <= 3; ++k) csv += "," + std::to_string(s.arrivals[k]);
      for (int k = 1; k <= 3; ++k) csv += "," + std::to_string(s.refusals[k]);
      csv += "," + std::to_string(s.events);
      csv += "," + storedRealText(s.modelTime);
      csv += s.capped ? ",capped" : ",converged";
      csv += "," + stale;
    } else {
      csv += ",,,,,,,,,,,,,,,,";  // the 16 columns a results file does not hold
    }
    if (steps.exact != nullptr) appendExactCsv(steps.exact->step[i], csv);
    if (steps.intervals) {
      const BatchStep& s = steps.step[i];
      csv += "," + noIntervalList(s);
      for (int k = 1; k <= 3; ++k) {
        const double bound = zeroRefusalBound(s, k);
        csv += "," + (std::isnan(bound) ? std::string() : doubleText(bound));
      }
    }
    csv += '\n';
  }
}

bool writeCsvFile(const std::string& csv, std::string& problem) { return writeOutputFile(kCsvName, csv, problem); }
