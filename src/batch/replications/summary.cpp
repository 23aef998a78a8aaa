// Means and t-intervals over replications, and summary.csv.
#include "batch/replications/summary.h"

#include <charconv>
#include <algorithm>
#include <cmath>

#include "batch/exact_values.h"
#include "batch/export/real_text.h"
#include "batch/value_marks.h"

// The first result sets the number of steps and their rates, and each later one must match them.
// All checks come before the first change to the sums, so a refused result leaves the summary as
// it was and the caller can go on with the next.
bool addReplication(const ReplicationResult& result, ReplicationSummary& summary, std::string& problem) {
  if (summary.replications > 0) {
    if (result.count != summary.count) {
      problem = std::to_string(result.count) + " steps where the others have " + std::to_string(summary.count);
      return false;
    }
    for (int i = 1; i <= result.count; ++i) {
      // Compared exactly, with no tolerance: a mean is only taken over values at the very same
      // stored rate.
      if (result.step[i].rate.value() != summary.step[i].rate.value()) {
        problem = "step " + std::to_string(i) + " is at rate " + storedRealText(result.step[i].rate) +
                  " where the others are at " + storedRealText(summary.step[i].rate);
        return false;
      }
    }
  } else {
    summary.count = result.count;
    for (int i = 1; i <= result.count; ++i) {
      summary.step[i] = SummaryStep{};
      summary.step[i].rate = result.step[i].rate;
      for (int k = 1; k <= 3; ++k) {
        // Kept from the first replication alone, since with a single one there is no interval and
        // this measure serves as P's error bar. NaN says the source was not recomputed there.
        summary.step[i].firstRelErrP[k] = result.step[i].fresh[k] ? result.step[i].relErrP[k].value() : NAN;
      }
    }
  }
  ++summary.replications;
  summary.marked = summary.marked || result.marked;
  for (int i = 1; i <= result.count; ++i) {
    const ReplicationStep& s = result.step[i];
    SummaryStep& sum = summary.step[i];
    for (int k = 1; k <= 3; ++k) {
      sum.arrivals[k] += s.arrivals[k];
      sum.refusals[k] += s.refusals[k];
      // Adding a bool counts the replications that carry the mark.
      sum.noIntervalP[k] += s.noIntervalP[k];
      sum.noIntervalM[k] += s.noIntervalM[k];
      // Must come before the stale test: such a source is also not fresh and would otherwise be
      // counted as stale.
      if (s.noRequests[k]) continue;  // no value to average, and not a stale one
      if (!s.fresh[k]) {
        ++sum.stale;
        continue;
      }
      // Only fresh values enter, so the count behind a mean can be lower than summary.replications
      // and can differ between sources of one step.
      addValue(s.P[k].value(), sum.P[k]);
      addValue(s.M[k].value(), sum.M[k]);
    }
    sum.capped += s.capped;
  }
  return true;
}

namespace {

// The mean's text: empty where there is no value.
std::string meanText(const RunningMean& running) {
  return running.count == 0 ? std::string() : doubleText(running.mean);
}

// The half-width's text: empty where no interval exists.
std::string halfText(const RunningMean& running) {
  // NaN from halfWidth95 stands for no interval and becomes an empty field, so no "nan" gets into
  // the file.
  const double h = halfWidth95(running);
  return std::isnan(h) ? std::string() : doubleText(h);
}

}  // namespace

// The bound rests on the requests of all replications together: three with 1000 requests each and
// no refusal give a bound for 3000. One refusal in any of them, or no requests at all, gives NaN.
double summaryZeroRefusalBound(const SummaryStep& step, int k) {
  if (step.refusals[k] != 0 || step.arrivals[k] == 0) return NAN;
  return zeroEventsBound(static_cast<double>(step.arrivals[k]));
}

// The rows below must add their fields in the order of this header, and the optional groups under
// the same conditions.
void formatSummaryCsv(const ReplicationSummary& summary, const ExactSweep* exact, std::string& csv) {
  csv = "rate,P1,P2,P3,M1,M2,M3,halfP1,halfP2,halfP3,halfM1,halfM2,halfM3,replications,capped,stale";
  if (summary.marked) csv += ",noInterval,P1bound,P2bound,P3bound";
  if (exact != nullptr) csv += kExactCsvHeader;
  csv += '\n';
  for (int i = 1; i <= summary.count; ++i) {
    const SummaryStep& s = summary.step[i];
    csv += storedRealText(s.rate);
    for (int k = 1; k <= 3; ++k) csv += "," + meanText(s.P[k]);
    for (int k = 1; k <= 3; ++k) csv += "," + meanText(s.M[k]);
    for (int k = 1; k <= 3; ++k) csv += "," + halfText(s.P[k]);
    for (int k = 1; k <= 3; ++k) csv += "," + halfText(s.M[k]);
    // `stale` counts sources, not replications: one replication with two stale sources at this
    // step adds 2.
    csv += "," + std::to_string(summary.replications) + "," + std::to_string(s.capped) + "," +
           std::to_string(s.stale);
    if (summary.marked) {
      std::string marks;
      for (int k = 1; k <= 3; ++k) {
        const std::string n = std::to_string(k);
        // One marked replication is enough to name the value. The names are parted by spaces, as
        // in "P1 M1 P3", so the list stays one field of the row.
        if (s.noIntervalP[k] > 0) marks += (marks.empty() ? "P" : " P") + n;
        if (s.noIntervalM[k] > 0) marks += (marks.empty() ? "M" : " M") + n;
      }
      csv += "," + marks;
      for (int k = 1; k <= 3; ++k) {
        const double bound = summaryZeroRefusalBound(s, k);
        csv += "," + (std::isnan(bound) ? std::string() : doubleText(bound));
      }
    }
    if (exact != nullptr && i <= exact->count) appendExactCsv(exact->step[i], csv);
    csv += '\n';
  }
}

namespace {

// `present` tells whether there is a mean at all; with no values added, `value` must not be read
// as a result.
ComparedValue meanValue(const RunningMean& running, double bound) {
  ComparedValue v;
  v.present = running.count > 0;
  v.value = running.mean;
  v.halfWidth = halfWidth95(running);
  v.bound = bound;
  return v;
}

}  // namespace

void formatSummaryComparison(const ReplicationSummary& summary, const ExactSweep& exact, std::string& text) {
  text.clear();
  formatComparisonHeader("mean ± 95%", text);
  // Only steps that both sides have are compared.
  const int count = std::min(summary.count, exact.count);
  for (int i = 1; i <= count; ++i) {
    const SummaryStep& s = summary.step[i];
    for (int k = 1; k <= 3; ++k) {
      // The bound is for refusals, so it goes with P; M is given none.
      formatComparisonLine(s.rate, k, meanValue(s.P[k], summaryZeroRefusalBound(s, k)), meanValue(s.M[k], NAN),
                           exact.step[i], text);
    }
  }
}
