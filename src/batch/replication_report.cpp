// Report rows from replication means and intervals.
#include "batch/replication_report.h"

#include <cmath>
#include <string>

void reportFromReplications(const ReplicationSummary& summary, ReportData& report) {
  // A single replication has no spread between runs to build an interval from, so its bars come
  // from its own precision measure instead.
  const bool single = summary.replications == 1;
  report.simulated = true;
  report.barMeaning = single ? "P: its precision measure as a half-width (relErrP × P); M: no bar"
                             : "95% confidence interval of the mean over " + std::to_string(summary.replications) +
                                   " replications (Student t)";
  // Rows left from an earlier use of `report` are dropped; a summary with no steps leaves the list
  // empty.
  report.rows.clear();
  for (int i = 1; i <= summary.count; ++i) {
    const SummaryStep& s = summary.step[i];
    ReportRow row;
    row.rate = s.rate.value();
    row.replications = summary.replications;
    row.capped = s.capped;
    for (int k = 1; k <= 3; ++k) {
      row.P[k].value = s.P[k].mean;
      row.M[k].value = s.M[k].mean;
      // relErrP is relative to P, so the bar is relErrP × P.
      row.P[k].halfWidth = single ? s.firstRelErrP[k].value() * s.P[k].mean : halfWidth95(s.P[k]);
      // NAN marks a missing bar, which a zero would show as an exact value.
      row.M[k].halfWidth = single ? NAN : halfWidth95(s.M[k]);
    }
    report.rows.push_back(row);
  }
}
