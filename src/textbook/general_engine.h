// The general textbook engine: one realization of a variant (see
// variant_model.h) event by event, in double precision, as the three-source
// engine (sim/textbook_engine.h) runs today's model, which it leaves as it
// is. Each arrival stream (below) keeps the time of its next arrival and the
// device the time its service ends; the earliest is the next event, a
// service end first on a tie.
//
// How the buffer is held is chosen once per realization, by what the
// discipline and the full-buffer rule need to know of it:
//   ordered     a ring of source numbers in the order the requests came, the
//               oldest first (fifo, lifo, and any rule displacing the
//               newest); fifo takes the oldest, lifo the newest, priority the
//               oldest of the lowest source number waiting, random any one,
//               each as likely; a displacement removes the newest (of the
//               source it displaces);
//   priority    only the count of each source's requests (priority without
//               displacing the newest): requests of one source are alike, so
//               taking the oldest of a source or displacing its newest is
//               taking one of its count;
//   unordered   the source numbers in no order (random order without
//               displacing the newest): the device takes one place, each as
//               likely, and the last place fills the gap.
//
// Sources with exponential intervals share one arrival stream when there are
// two or more of them: by their lack of memory, the arrivals of independent
// Poisson sources are one Poisson stream of the summed rate whose every
// arrival belongs to source k with chance rate_k / the sum, independently
// (picked by an alias table: one random word). Every other source is a
// stream of its own. The earliest of up to four streams is found by
// looking through them, of more on a winner tree. Running totals per source: arrivals, refusals,
// displacements, services, the time integral of its requests waiting and
// the device's time on its requests.
#pragma once

#include <cstdint>

#include "textbook/random.h"
#include "textbook/distributions.h"
#include "textbook/variant_batch_means.h"
#include "textbook/variant_model.h"

enum class VariantBuffer : std::uint8_t { ordered, priority, unordered };

// The sources of the shared exponential stream, as an alias table (Walker):
// place i, taken with chance 1 / count, stands for source first[i] with
// chance share[i] and for source second[i] otherwise.
struct SourcePick {
  int count;
  double share[kMaxVariantSources];
  std::uint8_t first[kMaxVariantSources];
  std::uint8_t second[kMaxVariantSources];
};

constexpr std::int8_t kSharedStream = -1;

struct VariantRun;
using VariantEventStep = void (*)(VariantRun&);

struct VariantRun {
  VariantModel model;
  VariantEventStep step;  // the event step for the model's discipline and buffer
  VariantBuffer buffer;
  TextbookRandom random;
  int streamCount;
  std::int8_t streamSource[kMaxVariantSources];  // the source of a stream, or kSharedStream
  SourcePick pick;
  Sampler interval[kMaxVariantSources];          // per stream
  Sampler service;
  double nextArrival[kMaxVariantSources];        // per stream
  // Each stream's interval after its next arrival, and the service time of
  // the next request to start, drawn one ahead: an event then only adds a
  // time already drawn, and the draw for the one after runs beside the
  // rest of the step instead of before the next event can be found.
  double intervalAhead[kMaxVariantSources];
  double serviceAhead;
  int nextStream;       // the stream whose arrival is the earliest
  // The winner tree over more streams than are looked through: node 1 the
  // root, node i's children 2i and 2i + 1, leaves + j stream j's leaf.
  int leaves;
  std::uint8_t winner[2 * kMaxVariantSources];
  std::uint64_t winnerKey[2 * kMaxVariantSources];  // the winner's next arrival as bits
  double serviceEnd;    // infinity when idle
  double serviceStart;
  int inService;        // source index (0-based) of the request in service
  double now;
  std::uint8_t slot[kMaxVariantCapacity];  // 0-based source indexes (not kept for VariantBuffer::priority)
  int head;
  int waitingCount;
  int waiting[kMaxVariantSources];         // requests of source k in the buffer
  std::uint32_t waitingSources;            // bit k: source k has a request in the buffer (VariantBuffer::priority)
  // Since the start; each source's waiting integral is short of now times
  // its requests still waiting (the engine adds it where it is read).
  VariantTotalsBySource totals;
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
inline void runVariantEvent(VariantRun& run) { run.step(run); }
// The estimates over the complete batches; false while too few. With
// capacity 0 nothing waits, so M is known to be 0 and needs no interval.
bool variantEstimates(const VariantRun& run, VariantEstimates& estimates);
// The totals over the whole run as estimates without intervals.
void runningVariantEstimates(const VariantRun& run, VariantEstimates& estimates);
