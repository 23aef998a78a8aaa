// Batch means over a doubling batch size, the ratio estimates with their
// Student-t half-widths, and the stopping test on them.
#include "textbook/batch_means.h"

#include <algorithm>
#include <cmath>

#include "stats/student_t.h"

namespace {

// Cuts the engine's running totals into batches and turns these into ratio estimates with
// intervals. startBatchMeans comes first; closeBatch then stores the difference from the snapshot
// in atBatchStart and, once the array is full, halves the count and doubles the batch size.
// batchEstimates reads the complete batches and marks what has no interval with kUnformedRelErr,
// which precisionReached compares like a measured value.
void addTotals(const TotalsBySource& a, const TotalsBySource& b, TotalsBySource& sum) {
  for (int k = 1; k <= 3; ++k) {
    sum[k].arrivals = a[k].arrivals + b[k].arrivals;
    sum[k].refusals = a[k].refusals + b[k].refusals;
    sum[k].waiting = a[k].waiting + b[k].waiting;
  }
}

// The ratio R = sum y / sum x over n batches and its 95% half-width.
template <class Y>
void ratioInterval(const BatchMeans& means, int k, Y y, double& ratio, double& halfWidth) {
  // batchEstimates calls this with at least kMinBatches batches, each holding an arrival, so n - 1
  // and sumX are above 0.
  const int n = means.count;
  double sumX = 0, sumY = 0;
  for (int j = 0; j < n; ++j) {
    sumX += static_cast<double>(means.batch[j][k].arrivals);
    sumY += y(means.batch[j][k]);
  }
  ratio = sumY / sumX;
  double squares = 0;
  for (int j = 0; j < n; ++j) {
    // The deviation is from what the pooled ratio predicts for this batch. With arrivals 10 and 10
    // and refusals 1 and 3, the ratio is 0.2 and the deviations are -1 and 1.
    const double d = y(means.batch[j][k]) - ratio * static_cast<double>(means.batch[j][k].arrivals);
    squares += d * d;
  }
  const double meanX = sumX / n;
  halfWidth = studentQuantile975(n - 1) * std::sqrt(squares / (n - 1) / n) / meanX;
}

double relative(double halfWidth, double value) { return value != 0 ? halfWidth / value : kUnformedRelErr; }

}  // namespace

void startBatchMeans(BatchMeans& means) {
  means.count = 0;
  means.renewalsAtBatchStart = 0;
  for (int k = 1; k <= 3; ++k) means.atBatchStart[k] = SourceTotals{};
  means.batchEvents = kFirstBatchEvents;
  means.nextBatchEnd = kFirstBatchEvents;
}

void closeBatch(const TotalsBySource& totals, std::int64_t renewals, std::uint64_t events, BatchMeans& means) {
  // Stored before the count goes up, since means.count is still the index of the batch being
  // closed.
  means.renewals[means.count] = renewals - means.renewalsAtBatchStart;
  means.renewalsAtBatchStart = renewals;
  TotalsBySource& closed = means.batch[means.count];
  for (int k = 1; k <= 3; ++k) {
    closed[k].arrivals = totals[k].arrivals - means.atBatchStart[k].arrivals;
    closed[k].refusals = totals[k].refusals - means.atBatchStart[k].refusals;
    closed[k].waiting = totals[k].waiting - means.atBatchStart[k].waiting;
  }
  means.atBatchStart = totals;
  if (++means.count == kMaxBatches) {
    // Merging in place works because pair 2j, 2j + 1 is read no later than slot j is written, and
    // later pairs lie above j. 40 batches of 1024 events become 20 of 2048.
    for (int j = 0; j < kMinBatches; ++j) {
      addTotals(means.batch[2 * j], means.batch[2 * j + 1], means.batch[j]);
      means.renewals[j] = means.renewals[2 * j] + means.renewals[2 * j + 1];
    }
    means.count = kMinBatches;
    means.batchEvents *= 2;
  }
  // Uses the size after any doubling: closing the 40th batch at 40960 events puts the next end at
  // 43008.
  means.nextBatchEnd = events + means.batchEvents;
}

bool batchEstimates(const BatchMeans& means, const SourcesOn& on, bool needRenewals, EstimatesBySource& estimates) {
  if (means.count < kMinBatches) return false;
  bool renewed = true;
  // Without needRenewals the loop body never runs and renewed stays true.
  for (int j = 0; j < means.count && needRenewals; ++j) renewed = renewed && means.renewals[j] >= kMinRenewalsPerBatch;
  for (int k = 1; k <= 3; ++k) {
    SourceEstimate& e = estimates[k];
    if (!on[k]) {
      // The zero measures let a source that is off pass the stopping test.
      e = SourceEstimate{};  // off: nothing to estimate
      continue;
    }
    std::int64_t fewest = means.batch[0][k].arrivals;
    std::int64_t arrivals = 0;
    double refusals = 0, waiting = 0;
    for (int j = 0; j < means.count; ++j) {
      fewest = std::min(fewest, means.batch[j][k].arrivals);
      arrivals += means.batch[j][k].arrivals;
      refusals += static_cast<double>(means.batch[j][k].refusals);
      waiting += means.batch[j][k].waiting;
    }
    // One batch without arrivals is enough to withhold both intervals, however many arrivals the
    // others hold.
    if (fewest < kMinArrivalsPerBatch) {
      // Too few requests for an interval: the ratios over what it sent, no
      // interval, and the rule not met.
      const double n = static_cast<double>(arrivals);
      e.P = arrivals != 0 ? refusals / n : 0.0;
      e.M = arrivals != 0 ? waiting / n : 0.0;
      e.relErrP = e.relErrM = kUnformedRelErr;
      e.halfWidthP = kUnformedRelErr * e.P;
      e.halfWidthM = kUnformedRelErr * e.M;
      continue;
    }
    ratioInterval(means, k, [](const SourceTotals& b) { return static_cast<double>(b.refusals); }, e.P,
                  e.halfWidthP);
    ratioInterval(means, k, [](const SourceTotals& b) { return b.waiting; }, e.M, e.halfWidthM);
    e.relErrP = relative(e.halfWidthP, e.P);
    e.relErrM = relative(e.halfWidthM, e.M);
    if (!renewed) {
      // The spread of the batches understates M's uncertainty: no interval.
      e.relErrM = kUnformedRelErr;
      e.halfWidthM = kUnformedRelErr * e.M;
    }
  }
  return true;
}

bool precisionReached(const EstimatesBySource& estimates, double precision) {
  for (int k = 1; k <= 3; ++k) {
    // Written as a negated "below", so a NaN measure counts as not reached.
    if (!(estimates[k].relErrP < precision) || !(estimates[k].relErrM < precision)) return false;
  }
  return true;
}
