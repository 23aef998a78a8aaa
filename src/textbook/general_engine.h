// The general textbook engine: one realization of a variant (see
// variant_model.h) event by event, in double precision, as the three-source
// engine (sim/textbook_engine.h) runs today's model, which it leaves as it
// is. Each source keeps the time of its next arrival and the device the time
// its service ends; the earliest is the next event, a service end first on
// a tie.
//
// The buffer is a ring of source numbers in the order the requests came,
// the oldest first; each discipline takes from it (fifo the oldest, lifo
// the newest, priority the oldest of the lowest source number waiting,
// random any one, each as likely) and a displacement removes the newest (of
// the source it displaces). Running totals per source: arrivals, refusals,
// displacements, services, the time integral of its requests waiting and
// the device's time on its requests.
#pragma once

#include <cstdint>

#include "textbook/random.h"
#include "textbook/distributions.h"
#include "textbook/variant_batch_means.h"
#include "textbook/variant_model.h"

struct VariantRun {
  VariantModel model;
  TextbookRandom random;
  Sampler interval[kMaxVariantSources];
  Sampler service;
  double nextArrival[kMaxVariantSources];
  int nextSource;       // the source whose arrival is the earliest
  double serviceEnd;    // infinity when idle
  double serviceStart;
  int inService;        // source index (0-based) of the request in service
  double now;
  std::uint8_t slot[kMaxVariantCapacity];  // 0-based source indexes
  int head;
  int waitingCount;
  double waiting[kMaxVariantSources];      // requests of source k in the buffer
  double waitingSince[kMaxVariantSources]; // model time source k's waiting integral was last brought up to
  VariantTotalsBySource totals;            // waiting integrals settled up to waitingSince
  std::int64_t renewals;  // service starts that left the buffer empty
  std::uint64_t events;
  bool batchClosed;
  VariantBatchMeans means;
};

// The model can be run: 1 to 16 sources, capacity 0 to 64, every mean
// positive and finite (the reader's checks, for models built in code).
bool variantModelUsable(const VariantModel& model);
// Model time 0, the device idle, the buffer empty, every source drawing its
// first interval in source order.
void startVariantRun(const VariantModel& model, std::uint64_t seed, VariantRun& run);
void runVariantEvent(VariantRun& run);
// The estimates over the complete batches; false while too few. With
// capacity 0 nothing waits, so M is known to be 0 and needs no interval.
bool variantEstimates(const VariantRun& run, VariantEstimates& estimates);
// The totals over the whole run as estimates without intervals.
void runningVariantEstimates(const VariantRun& run, VariantEstimates& estimates);
