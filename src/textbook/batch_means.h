// The stopping rule of the textbook engine: batch means with a fixed number
// of batches whose size doubles, and Student-t intervals.
//
// The events of a realization are cut into batches of equal numbers of
// events, starting at kFirstBatchEvents. Once kMaxBatches batches are
// complete, neighbours are merged pairwise into kMinBatches batches of twice
// the size, and the run goes on with that size; so between kMinBatches and
// kMaxBatches batches are always complete, and they grow with the run, as
// the batch means method needs for correlated output.
//
// P and M of a source are ratios over its arrivals (refused / arrived, time
// spent waiting / arrived), so each is estimated as a ratio of the batch
// sums, R = sum Y / sum X, with the classical variance of a ratio estimator
// over n batches: s^2 = sum (Y_j - R X_j)^2 / (n - 1), and the 95% half-width
// t(n - 1) * sqrt(s^2 / n) / mean X, t the Student quantile of 0.975
// (stats/student_t.h).
//
// With last-in first-out the request at the bottom of the buffer leaves only
// when the buffer empties, and under heavy load that can take longer than
// any run (with the default sources at device rate 30 it does not happen in
// 10^8 events): the batches then all see the same requests stuck at the
// bottom, their spread says nothing about M, and M depends on which sources
// they came from. So for lifo an interval of M is formed only when every
// batch saw the buffer empty at least kMinRenewalsPerBatch times; until then
// M's measure is 10, as for a value that cannot be formed. P does not need
// this: whether a request is refused depends on how many wait, not on whose
// they are, and that count mixes fast in either order.
//
// A source that is on but has sent no request yet (a slow one early in a
// run) has no estimate at all, and one whose requests have not yet reached
// every batch has too few for the spread of the batches to mean anything:
// neither gets an interval (measures 10) until every complete batch holds
// at least kMinArrivalsPerBatch of its arrivals, so such a source holds the
// stopping rule back instead of passing it as 0 ± 0.
#pragma once

#include <cstdint>

#include "platform/one_based.h"

constexpr int kMinBatches = 20;
constexpr int kMaxBatches = 2 * kMinBatches;
constexpr std::uint64_t kFirstBatchEvents = 1024;
constexpr std::int64_t kMinRenewalsPerBatch = 1;
constexpr std::int64_t kMinArrivalsPerBatch = 1;

// What a source has gathered, from the start of the realization (the
// engine's running totals) or over one batch.
struct SourceTotals {
  std::int64_t arrivals;  // refused ones included
  std::int64_t refusals;
  double waiting;         // time integral of the source's requests in the buffer
};
using TotalsBySource = OneBased<SourceTotals, 3>;

struct BatchMeans {
  TotalsBySource batch[kMaxBatches];  // the complete batches, oldest first
  TotalsBySource atBatchStart;        // the running totals when the open batch began
  std::int64_t renewals[kMaxBatches];  // times the buffer became empty, per complete batch
  std::int64_t renewalsAtBatchStart;
  int count;                          // complete batches
  std::uint64_t batchEvents;          // events per batch
  std::uint64_t nextBatchEnd;         // event count at which the open batch closes
};

// The estimates of one source and their 95% half-widths. A relative
// half-width is the half-width over the value; 10 when no interval can be
// formed: the value is 0 (nothing to be relative to), or the source is on
// but some batch holds none of its arrivals (P and M are then the ratios
// over what it sent, 0 before its first request); 0 for a source that is
// off, which has nothing to estimate.
struct SourceEstimate {
  double P, M;
  double halfWidthP, halfWidthM;
  double relErrP, relErrM;
};
using EstimatesBySource = OneBased<SourceEstimate, 3>;
using SourcesOn = OneBased<bool, 3>;  // the sources with a rate above 0

constexpr double kUnformedRelErr = 10.0;

// No batch complete; the first closes after kFirstBatchEvents events.
void startBatchMeans(BatchMeans& means);
// Closes the open batch at `events` with the running totals and the running
// count of times the buffer became empty, merging pairs when the batches are
// full, and opens the next.
void closeBatch(const TotalsBySource& totals, std::int64_t renewals, std::uint64_t events, BatchMeans& means);
// The estimates and half-widths over the complete batches; false (and
// nothing written) while fewer than kMinBatches are complete. A source that
// is `on` gets intervals only when every batch holds kMinArrivalsPerBatch of
// its arrivals. With `needRenewals` (lifo), M's measure is 10 unless every
// batch saw the buffer empty kMinRenewalsPerBatch times.
bool batchEstimates(const BatchMeans& means, const SourcesOn& on, bool needRenewals, EstimatesBySource& estimates);
// Every relative half-width is below `precision`.
bool precisionReached(const EstimatesBySource& estimates, double precision);
