// Means and t-intervals over replications, and summary.csv.
#include "batch/replications/summary.h"

#include <charconv>
#include <cmath>

#include "batch/export/real_text.h"

bool addReplication(const ReplicationResult& result, ReplicationSummary& summary, std::string& problem) {
  if (summary.replications > 0) {
    if (result.count != summary.count) {
      problem = std::to_string(result.count) + " steps where the others have " + std::to_string(summary.count);
      return false;
    }
    for (int i = 1; i <= result.count; ++i) {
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
        summary.step[i].firstRelErrP[k] = result.step[i].fresh[k] ? result.step[i].relErrP[k].value() : NAN;
      }
    }
  }
  ++summary.replications;
  for (int i = 1; i <= result.count; ++i) {
    const ReplicationStep& s = result.step[i];
    SummaryStep& sum = summary.step[i];
    for (int k = 1; k <= 3; ++k) {
      if (!s.fresh[k]) {
        ++sum.stale;
        continue;
      }
      addValue(s.P[k].value(), sum.P[k]);
      addValue(s.M[k].value(), sum.M[k]);
    }
    sum.capped += s.capped;
  }
  return true;
}

std::string doubleText(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : std::string();
}

namespace {

// The mean's text: empty where there is no value.
std::string meanText(const RunningMean& running) {
  return running.count == 0 ? std::string() : doubleText(running.mean);
}

// The half-width's text: empty where no interval exists.
std::string halfText(const RunningMean& running) {
  const double h = halfWidth95(running);
  return std::isnan(h) ? std::string() : doubleText(h);
}

}  // namespace

void formatSummaryCsv(const ReplicationSummary& summary, std::string& csv) {
  csv =
      "rate,P1,P2,P3,M1,M2,M3,halfP1,halfP2,halfP3,halfM1,halfM2,halfM3,"
      "replications,capped,stale\n";
  for (int i = 1; i <= summary.count; ++i) {
    const SummaryStep& s = summary.step[i];
    csv += storedRealText(s.rate);
    for (int k = 1; k <= 3; ++k) csv += "," + meanText(s.P[k]);
    for (int k = 1; k <= 3; ++k) csv += "," + meanText(s.M[k]);
    for (int k = 1; k <= 3; ++k) csv += "," + halfText(s.P[k]);
    for (int k = 1; k <= 3; ++k) csv += "," + halfText(s.M[k]);
    csv += "," + std::to_string(summary.replications) + "," + std::to_string(s.capped) + "," +
           std::to_string(s.stale) + "\n";
  }
}
