// The report of replications: means, t-interval bars and the run's facts.
#include "batch/replications/report.h"

#include <cmath>
#include <string>

#include "batch/export/real_text.h"
#include "batch/replications/seeds.h"

namespace {

constexpr const char* kProgramModel = "the program's model";

std::string sourcesText(const BatchOptions& options) {
  return storedRealText(options.sourceRate[1]) + ", " + storedRealText(options.sourceRate[2]) + ", " +
         storedRealText(options.sourceRate[3]);
}

}  // namespace

void reportFromReplications(const BatchOptions& options, std::uint64_t runSeed, const ReplicationSummary& summary,
                            ReportData& data) {
  data = ReportData{};
  const int n = summary.replications;
  const bool single = n == 1;
  data.title = "Sources " + sourcesText(options) + " · " + kProgramModel + " · " + std::to_string(n) +
               (single ? " replication" : " replications");
  data.model =
      "The program's model: three sources with Erlang-3 intervals, one device with a constant service time, "
      "four waiting places, refusals when they are full.";
  data.barMeaning = single ? "P × relErrP, the precision measure of P its one realization ended with; M: no bar"
                           : "the 95% confidence interval of the mean over " + std::to_string(n) +
                                 " replications (Student t, " + std::to_string(n - 1) + " degrees of freedom)";
  int capped = 0;
  for (int i = 1; i <= summary.count; ++i) {
    const SummaryStep& s = summary.step[i];
    ReportRow row;
    row.rate = s.rate.value();
    row.replications = n;
    row.capped = s.capped;
    capped += s.capped;
    for (int k = 1; k <= 3; ++k) {
      if (s.P[k].count == 0) continue;  // no replication recomputed it: no point
      row.P[k].value = s.P[k].mean;
      row.M[k].value = s.M[k].mean;
      // relErrP is relative to P; it is 10 while a source has had no
      // refusal, and its P, and so the bar, is then 0.
      row.P[k].halfWidth = single ? s.firstRelErrP[k] * s.P[k].mean : halfWidth95(s.P[k]);
      row.M[k].halfWidth = single ? NAN : halfWidth95(s.M[k]);
    }
    data.rows.push_back(row);
  }

  const int failed = options.replications - n;
  data.facts = {
      {"Model", kProgramModel},
      {"Source rates", sourcesText(options)},
      {"Device rates", "from " + storedRealText(options.rateFrom) + " to " + storedRealText(options.rateTo) +
                           " in steps of " + storedRealText(options.rateStep)},
      {"Replications", std::to_string(options.replications) +
                           (failed > 0 ? " (" + std::to_string(failed) + " failed, left out)" : "")},
      {"Run seed", std::to_string(runSeed) + (options.clockFixed ? " (--clock " + clockText(options.clock) + ")"
                                                                 : " (the system clock at the start)")},
      {"Clocks", "replication i at (run seed + (i − 1) × " + std::to_string(kClockStride) + ") mod " +
                     std::to_string(kHundredthsPerDay) + " hundredths of a second after midnight, fixed for "
                     "its every realization; the first at " + clockText(replicationClock(runSeed, 1))},
      {"Event cap", options.maxEvents == 0 ? "none" : std::to_string(options.maxEvents) + " events per realization"},
      {"Capped realizations", std::to_string(capped) + " of " + std::to_string(n * summary.count)},
  };
}
