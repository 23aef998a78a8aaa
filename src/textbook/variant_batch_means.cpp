// Batch means over the sources of a variant, as the textbook engine forms
// them for its three.
#include "textbook/variant_batch_means.h"

#include <cmath>

namespace {

// Takes a - b over the first n sources and the time, which is how one batch is cut out of the
// running totals. Slots of d from n up keep their old contents, so readers must stay below the
// source count.
void subtract(const VariantTotalsBySource& a, const VariantTotalsBySource& b, int n, VariantTotalsBySource& d) {
  for (int k = 0; k < n; ++k) {
    const VariantTotals& x = a.source[k];
    const VariantTotals& y = b.source[k];
    d.source[k] = {x.arrivals - y.arrivals, x.refusals - y.refusals, x.displaced - y.displaced,
                   x.served - y.served,     x.waiting - y.waiting,   x.busy - y.busy};
  }
  d.time = a.time - b.time;
}

// s may be the same object as a, because a source's six sums are formed before they are assigned.
// The merge of batches 0 and 1 into batch 0 relies on this.
void add(const VariantTotalsBySource& a, const VariantTotalsBySource& b, int n, VariantTotalsBySource& s) {
  for (int k = 0; k < n; ++k) {
    const VariantTotals& x = a.source[k];
    const VariantTotals& y = b.source[k];
    s.source[k] = {x.arrivals + y.arrivals, x.refusals + y.refusals, x.displaced + y.displaced,
                   x.served + y.served,     x.waiting + y.waiting,   x.busy + y.busy};
  }
  s.time = a.time + b.time;
}

// The ratio sum y / sum x over the batches and its 95% half-width, as
// textbook_batch_means.cpp forms it.
template <class X, class Y>
void ratioInterval(const VariantBatchMeans& means, X x, Y y, double& ratio, double& halfWidth) {
  // At least two batches are needed, since n - 1 divides below. Batches (x, y) of (10, 2) and (10,
  // 4) give the ratio 6 / 20 = 0.3, residuals -1 and 1, squares 2, and a half-width of the t
  // quantile times sqrt(2 / 1 / 2) / 10, a tenth of the quantile.
  const int n = means.count;
  double sumX = 0, sumY = 0;
  for (int j = 0; j < n; ++j) {
    sumX += x(means.batch[j]);
    sumY += y(means.batch[j]);
  }
  ratio = sumX != 0 ? sumY / sumX : 0.0;
  double squares = 0;
  for (int j = 0; j < n; ++j) {
    const double d = y(means.batch[j]) - ratio * x(means.batch[j]);
    squares += d * d;
  }
  const double meanX = sumX / n;
  halfWidth = meanX != 0 ? studentQuantile975(n - 1) * std::sqrt(squares / (n - 1) / n) / meanX : 0.0;
}

double relative(double halfWidth, double value) { return value != 0 ? halfWidth / value : kUnformedRelErr; }

}  // namespace

// The batch and renewal arrays need no clearing: with count at 0, a slot is written before count
// grows to include it.
void startVariantBatchMeans(int sourceCount, VariantBatchMeans& means) {
  means.sourceCount = sourceCount;
  means.count = 0;
  means.renewalsAtBatchStart = 0;
  means.atBatchStart = VariantTotalsBySource{};
  means.batchEvents = kFirstBatchEvents;
  means.nextBatchEnd = kFirstBatchEvents;
}

void closeVariantBatch(const VariantTotalsBySource& totals, std::int64_t renewals, std::uint64_t events,
                       VariantBatchMeans& means) {
  const int n = means.sourceCount;
  // Both totals and renewals run on from batch to batch, so a batch holds the difference from the
  // values kept at its start, which then move up to now.
  means.renewals[means.count] = renewals - means.renewalsAtBatchStart;
  means.renewalsAtBatchStart = renewals;
  subtract(totals, means.atBatchStart, n, means.batch[means.count]);
  means.atBatchStart = totals;
  if (++means.count == kMaxBatches) {
    // Ascending j lets the merge run in place: batch j is written from 2j and 2j + 1, which no
    // earlier step has overwritten. Batch 3, for example, becomes 6 plus 7.
    for (int j = 0; j < kMinBatches; ++j) {
      add(means.batch[2 * j], means.batch[2 * j + 1], n, means.batch[j]);
      means.renewals[j] = means.renewals[2 * j] + means.renewals[2 * j + 1];
    }
    means.count = kMinBatches;
    means.batchEvents *= 2;
  }
  // Set after the possible doubling, so the batch that follows a merge is as long as the merged
  // ones.
  means.nextBatchEnd = events + means.batchEvents;
}

bool variantBatchEstimates(const VariantBatchMeans& means, bool needRenewals, VariantEstimates& estimates) {
  if (means.count < kMinBatches) return false;
  bool renewed = true;
  for (int j = 0; j < means.count && needRenewals; ++j) renewed = renewed && means.renewals[j] >= kMinRenewalsPerBatch;
  estimates = VariantEstimates{};
  for (int k = 0; k < means.sourceCount; ++k) {
    VariantSourceEstimate& e = estimates.source[k];
    bool arrived = false;
    for (int j = 0; j < means.count && !arrived; ++j) arrived = means.batch[j].source[k].arrivals != 0;
    if (!arrived) continue;
    const auto arrivals = [k](const VariantTotalsBySource& b) { return static_cast<double>(b.source[k].arrivals); };
    ratioInterval(
        means, arrivals,
        [k](const VariantTotalsBySource& b) { return static_cast<double>(b.source[k].refusals + b.source[k].displaced); },
        e.P, e.halfWidthP);
    ratioInterval(means, arrivals, [k](const VariantTotalsBySource& b) { return b.source[k].waiting; }, e.M,
                  e.halfWidthM);
    ratioInterval(
        means,
        [k](const VariantTotalsBySource& b) { return static_cast<double>(b.source[k].arrivals - b.source[k].refusals); },
        [k](const VariantTotalsBySource& b) { return b.source[k].waiting + b.source[k].busy; }, e.T, e.halfWidthT);
    e.relErrP = relative(e.halfWidthP, e.P);
    e.relErrM = relative(e.halfWidthM, e.M);
    // Too few renewals in one batch void the interval of M for all sources. The half-width is set
    // to match the relative error, while M itself stays usable.
    if (!renewed) {
      e.relErrM = kUnformedRelErr;
      e.halfWidthM = kUnformedRelErr * e.M;
    }
  }
  const int n = means.sourceCount;
  ratioInterval(
      means, [](const VariantTotalsBySource& b) { return b.time; },
      [n](const VariantTotalsBySource& b) {
        double busy = 0;
        for (int k = 0; k < n; ++k) busy += b.source[k].busy;
        return busy;
      },
      estimates.U, estimates.halfWidthU);
  return true;
}

bool variantPrecisionReached(const VariantEstimates& estimates, int sourceCount, double precision) {
  for (int k = 0; k < sourceCount; ++k) {
    // Written as negated comparisons so that a NaN error counts as not reached.
    if (!(estimates.source[k].relErrP < precision) || !(estimates.source[k].relErrM < precision)) return false;
  }
  return true;
}
