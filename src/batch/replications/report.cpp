// The report of replications: means, t-interval bars and the run's facts.
#include "batch/replications/report.h"

#include <cmath>
#include <string>

#include "batch/export/real_text.h"
#include "batch/model.h"
#include "batch/messages.h"
#include "batch/variant_sweep.h"
#include "platform/version.h"
#include "textbook/batch_means.h"

namespace {

// Turns replication summaries into report data by two routes: one for the sweep with three
// sources, one for a variant with its own number of sources, T and U, and optional exact
// solutions. Both make one row per summarized step, choose the error bars by whether one or
// several replications were summarized, and add up capped realizations for the facts. The first
// starts from empty report data; the second extends the title and facts that describeVariantReport
// set up, so that call has to come first.
std::string sourcesText(const BatchOptions& options) {
  return storedRealText(options.params.sourceRate[1]) + ", " + storedRealText(options.params.sourceRate[2]) + ", " +
         storedRealText(options.params.sourceRate[3]);
}

}  // namespace

// Works from the replications in the summary, which may be fewer than were asked for. With
// several, the bars come from the spread between them. With one, P's bar is its relative precision
// times its value: P of 0.2 with a relErrP of 0.05 gives a half-width of 0.01.
void reportFromReplications(const BatchOptions& options, std::uint64_t runSeed, const ReplicationSummary& summary,
                            ReportData& data) {
  data = ReportData{};
  const int n = summary.replications;
  const bool single = n == 1;
  ReplicationsModelText model;
  describeReplicationsModel(options, runSeed, model);
  data.title = "Sources " + sourcesText(options) + " · " + model.name + " · " + std::to_string(n) +
               (single ? " replication" : " replications");
  data.model = model.description;
  if (options.model == SweepModel::textbook) data.pAxis = ReportData::PAxis::logIfWide;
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
    // Sums realizations, not rates: 4 replications over 10 rates make 40 realizations, the total
    // that the last fact sets this sum against.
    capped += s.capped;
    for (int k = 1; k <= 3; ++k) {
      if (s.P[k].count == 0) continue;  // no replication recomputed it: no point
      row.P[k].value = s.P[k].mean;
      row.M[k].value = s.M[k].mean;
      // relErrP is relative to P; it is 10 while a source has had no
      // refusal, and its P, and so the bar, is then 0.
      row.P[k].halfWidth = single ? s.firstRelErrP[k] * s.P[k].mean : halfWidth95(s.P[k]);
      row.M[k].halfWidth = single ? NAN : halfWidth95(s.M[k]);
      // Without marks the row is complete here, and the bound and interval flags keep their
      // defaults.
      if (!summary.marked) continue;
      // The textbook model: no refusal in any replication is an upper
      // bound; one replication's value without an interval is marked so.
      row.P[k].bound = summaryZeroRefusalBound(s, k);
      if (single) {
        // The bound has to be set before this: where it applies it takes precedence, and P is not
        // also marked as lacking an interval.
        row.P[k].noInterval = s.noIntervalP[k] > 0 && std::isnan(row.P[k].bound);
        row.M[k].noInterval = s.noIntervalM[k] > 0;
        // Takes back the half-width set above, so a value marked as having no interval does not
        // show a bar as well.
        if (row.P[k].noInterval) row.P[k].halfWidth = NAN;
      }
    }
    data.rows.push_back(row);
  }

  const int failed = options.replications - n;
  data.facts = {{"Model", model.modelFact}};
  // NAN stands in for the first and last rate when the summary has no steps, since front and back
  // must not be called on an empty vector.
  addRateFacts(options, data.rows.empty() ? NAN : data.rows.front().rate, data.rows.empty() ? NAN : data.rows.back().rate, data.facts);
  data.facts.insert(data.facts.end(), {
      {"Device rates", "from " + storedRealText(options.params.rateFrom) + " to " + storedRealText(options.params.rateTo) +
                           " in steps of " + storedRealText(options.params.rateStep)},
      {"Replications", std::to_string(options.replications) +
                           (failed > 0 ? " (" + std::to_string(failed) + " failed, left out)" : "")},
      model.runSeed,
      model.apart,
      {"Event cap", options.maxEvents == 0 ? "none" : std::to_string(options.maxEvents) + " events per realization"},
      {"Capped realizations", std::to_string(capped) + " of " + std::to_string(n * summary.count)},
  });
}

namespace {

// A mean over the replications with its 95% half-width; one replication
// gives none.
void setMean(const RunningMean& running, int replications, ReportValue& value) {
  value.value = running.mean;
  value.halfWidth = halfWidth95(running);
  // With one replication this marks the value as lacking an interval; for P and M the caller then
  // replaces the mark by what the realization's own interval says, while T and U keep it.
  value.noInterval = replications < 2;
}

// A value with its realization's relative 95% half-width; 10 (or none
// read) stands for no interval.
void ownInterval(double relErr, ReportValue& value) {
  // A NaN compares false, so a measure that was never read takes the same branch as an unformed
  // one. A relErr of 0.1 on a value of 2 gives a half-width of 0.2.
  const bool formed = relErr < kUnformedRelErr;
  value.halfWidth = formed ? relErr * value.value : NAN;
  value.noInterval = !formed;
}

}  // namespace

void reportFromVariantReplications(const BatchOptions& options, std::uint64_t runSeed,
                                   const VariantSummary& summary, const std::vector<VariantSolution>& exact,
                                   ReportData& data) {
  describeVariantReport(options, data);
  const int n = summary.replications;
  data.title += " · " + std::to_string(n) + (n == 1 ? " replication" : " replications");
  data.barMeaning = n == 1 ? "the 95% confidence interval of its one realization (batch means); T, U and an M "
                             "without one show no bar"
                           : "the 95% confidence interval of the mean over " + std::to_string(n) +
                                 " replications (Student t, " + std::to_string(n - 1) + " degrees of freedom)";
  int capped = 0;
  for (std::size_t i = 0; i < summary.steps.size(); ++i) {
    const VariantSummaryStep& s = summary.steps[i];
    ReportRow row;
    row.rate = s.rate;
    row.replications = n;
    row.capped = s.capped;
    capped += s.capped;
    // Sources count from 1 in the row and from 0 in the summary's lists, hence k - 1. The loop
    // stops at the smaller of the two source counts, so neither side is indexed past its own.
    for (int k = 1; k <= summary.sources && k <= data.sources; ++k) {
      setMean(s.P[static_cast<std::size_t>(k - 1)], n, row.P[k]);
      setMean(s.M[static_cast<std::size_t>(k - 1)], n, row.M[k]);
      setMean(s.T[static_cast<std::size_t>(k - 1)], n, row.T[k]);
    }
    setMean(s.U, n, row.U);
    if (n == 1) {
      // One replication: P and M have its realization's own intervals.
      for (int k = 1; k <= summary.sources && k <= data.sources; ++k) {
        // Must follow setMean, because the relative width is multiplied by the value stored there.
        ownInterval(s.firstRelErrP[static_cast<std::size_t>(k - 1)], row.P[k]);
        ownInterval(s.firstRelErrM[static_cast<std::size_t>(k - 1)], row.M[k]);
        if (options.variant.capacity == 0) row.M[k].noInterval = false;  // no wait: M is 0 and needs none
      }
    }
    // Exact solutions are matched to steps by position, so both lists must run through the rates
    // in the same order. A step past the end of the list, or every step when it is empty, keeps
    // the default exact values.
    if (i < exact.size()) {
      // Bounded by the report's source count alone, so each solution must hold at least that many
      // values of P, M and T.
      for (int k = 1; k <= data.sources; ++k) {
        row.P[k].exact = exact[i].P[static_cast<std::size_t>(k - 1)];
        row.M[k].exact = exact[i].M[static_cast<std::size_t>(k - 1)];
        row.T[k].exact = exact[i].T[static_cast<std::size_t>(k - 1)];
      }
      row.U.exact = exact[i].U;
    }
    data.rows.push_back(row);
  }
  ReplicationsModelText model;
  describeReplicationsModel(options, runSeed, model);
  const int failed = options.replications - n;
  data.facts.insert(data.facts.end(), {
      {"Replications", std::to_string(options.replications) +
                           (failed > 0 ? " (" + std::to_string(failed) + " failed, left out)" : "")},
      model.runSeed,
      model.apart,
      {"Event cap", options.maxEvents == 0 ? "none" : std::to_string(options.maxEvents) + " events per realization"},
      {"Capped realizations", std::to_string(capped) + " of " + std::to_string(n * static_cast<int>(summary.steps.size()))},
  });
  if (!exact.empty()) {
    // The method is taken from the first solution and stated once for all rows.
    data.facts.push_back({"Exact values", std::string("the stationary solution (") + exact.front().method + ")"});
  }
  data.facts.push_back({"Program", std::string(kBatchName) + " " + kSmoVersion});
}
