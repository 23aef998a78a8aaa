// The textbook engine: one realization of the textbook model (see
// model.h) event by event, in double precision, with no screen and
// no keyboard. Every event happens at its own time: each source keeps the
// time of its next arrival and the device the time its service ends, and
// the earliest of them is the next event.
//
// Per source it keeps running totals: arrivals, refusals, and the time
// integral of the number of its requests waiting in the buffer, taken over
// every moment of the run; requests still waiting count with the time they
// have waited so far, however long the buffer holds them. M is that
// integral over the arrivals. The batch means of batch_means.h
// give the estimates and their intervals.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/one_based.h"
#include "textbook/batch_means.h"
#include "textbook/model.h"
#include "textbook/random.h"

// The largest buffer the engine holds; larger capacities are not usable.
constexpr int kTextbookMaxCapacity = 64;
// The largest number of phases per interval the engine accepts.
constexpr int kTextbookMaxShape = 1000;

constexpr double kNoTime = std::numeric_limits<double>::infinity();

struct TextbookRun {
  TextbookModel model;
  TextbookRandom random;
  OneBased<double, 3> meanPhase;    // 1 / sourceRate[k]; 0 for a source that is off
  double serviceTime;               // 1 / deviceRate
  OneBased<double, 3> nextArrival;  // model time of source k's next arrival; kNoTime when off
  double serviceEnd;                // model time the request in service leaves; kNoTime when idle
  double now;                       // model time of the last event
  // The buffer as a ring of source numbers: `waitingCount` requests from
  // `head` on, the oldest first.
  std::uint8_t slot[kTextbookMaxCapacity];
  int head;
  int waitingCount;
  OneBased<double, 3> waiting;      // source k's requests in the buffer
  TotalsBySource totals;            // since the start of the realization
  std::int64_t renewals;            // times a service start left the buffer empty
  std::uint64_t events;
  std::int16_t arrivedSource;       // the source that sent the last event's request; 0 for a completion
  bool batchClosed;                 // the last event closed a batch
  BatchMeans means;
};

// The model can be run: a positive device rate, source rates that are 0 (off)
// or positive with at least one on, a shape of 1 to kTextbookMaxShape and a
// capacity of 1 to kTextbookMaxCapacity.
bool textbookModelUsable(const TextbookModel& model);
// Model time 0, the device idle, the buffer empty, every source on drawing
// its first interval (in source order), no batch complete. The model must
// be usable.
void startTextbookRun(const TextbookModel& model, std::uint64_t seed, TextbookRun& run);
// One event: the earliest of the three arrivals and the service end (a tie
// goes to the service end, so the place it frees is there for the arrival).
// An arrival at an idle device goes straight into service; else it takes a
// place in the buffer or, with every place taken, is refused. A service end
// takes the next request from the buffer (the last placed for lifo, the
// first for fifo) or leaves the device idle. Closes a batch when one is due.
void runTextbookEvent(TextbookRun& run);
// The running P and M of source k over the whole run so far (0 before its
// first arrival).
double runningRefusalShare(const TextbookRun& run, int k);
double runningMeanWait(const TextbookRun& run, int k);
// The estimates over the complete batches, as batchEstimates gives them for
// the run's order.
bool textbookEstimates(const TextbookRun& run, EstimatesBySource& estimates);
