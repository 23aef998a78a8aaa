// The batch means of a variant run: the textbook engine's stopping rule
// (textbook_batch_means.h: between kMinBatches and kMaxBatches batches of a
// doubling number of events, ratio estimates with Student-t half-widths,
// and for lifo and priority an interval of M only when every batch saw the
// buffer empty) over 1 to 16 sources, with the mean time in the system and
// the device's utilisation beside P and M.
//
// T of a source is a ratio over its admitted requests (its time in the
// buffer and in service over the requests not refused on arrival), U over
// the model time (busy time over elapsed time); both take the same ratio
// interval as P and M. The stopping rule looks at P and M only, as today.
#pragma once

#include <cstdint>

#include "stats/student_t.h"
#include "textbook/batch_means.h"
#include "textbook/variant_model.h"

// What a source has gathered, since the start of the run or over one batch.
struct VariantTotals {
  std::int64_t arrivals;   // refused and displaced ones included
  std::int64_t refusals;   // refused on arrival
  std::int64_t displaced;  // taken out of the buffer for a newcomer
  std::int64_t served;     // service completed
  double waiting;          // time integral of its requests in the buffer
  double busy;             // time the device spent on its requests (counted as each service ends)
};

struct VariantTotalsBySource {
  VariantTotals source[kMaxVariantSources];
  double time;  // model time covered
};

struct VariantBatchMeans {
  VariantTotalsBySource batch[kMaxBatches];
  VariantTotalsBySource atBatchStart;
  std::int64_t renewals[kMaxBatches];
  std::int64_t renewalsAtBatchStart;
  int sourceCount;
  int count;
  std::uint64_t batchEvents;
  std::uint64_t nextBatchEnd;
};

struct VariantSourceEstimate {
  double P, M, T;
  double halfWidthP, halfWidthM, halfWidthT;
  double relErrP, relErrM;
};

struct VariantEstimates {
  VariantSourceEstimate source[kMaxVariantSources];
  double U, halfWidthU;
};

void startVariantBatchMeans(int sourceCount, VariantBatchMeans& means);
void closeVariantBatch(const VariantTotalsBySource& totals, std::int64_t renewals, std::uint64_t events,
                       VariantBatchMeans& means);
// As batchEstimates: false while fewer than kMinBatches are complete.
bool variantBatchEstimates(const VariantBatchMeans& means, bool needRenewals, VariantEstimates& estimates);
// Every source's relative half-widths of P and M are below `precision`.
bool variantPrecisionReached(const VariantEstimates& estimates, int sourceCount, double precision);
