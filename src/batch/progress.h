// What smo-batch says on stderr while a sweep runs: during each realization
// a live bar when stderr is a terminal, else a line about every 10 seconds;
// and one line after each.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "batch/batch_steps.h"
#include "sim/sim_state.h"

// A replication's progress in memory its parent shares (replications/
// live_progress.h): the events of its sweep so far and the largest
// precision measure of the realization under way.
struct SharedSweepProgress {
  std::atomic<int> replication;       // the replication reporting here; 0: the slot is free
  std::atomic<std::uint64_t> events;  // finished realizations' events plus the running one's
  std::atomic<double> largest;        // the largest measure now
  std::atomic<int> largestCode;       // 1..3: relErrP of source k; 4..6: relErrM of source k - 3
};
// The slot this process's sweeps report to (in a replication's child);
// null: none, as for a plain sweep.
void shareSweepProgress(SharedSweepProgress* slot);

struct SweepProgress {
  using Clock = std::chrono::steady_clock;
  bool live;                   // stderr is a terminal: a live bar during each realization
  int realizations;            // of the whole sweep
  int step;                    // the realization running, 1..realizations
  std::uint64_t maxEvents;     // 0: no cap
  Clock::duration lineEvery;   // without a terminal: the time between two lines of a realization
  Clock::time_point stepStart;
  Clock::time_point lastShown; // the bar's or the line's last time
  bool barShown;
  SharedSweepProgress* shared;  // see shareSweepProgress
  std::uint64_t eventsBefore;   // of the finished realizations, for `shared`
};

constexpr std::chrono::seconds kProgressLineEvery{10};

// Ready for a sweep of `realizations`, timed from now.
void startProgress(SweepProgress& progress, int realizations, std::uint64_t maxEvents);
// The realization watch's progress call (context: the SweepProgress): the
// bar or the line, when their time has come. Runs inside the event loop, so
// it allocates nothing.
void showProgress(std::uint64_t events, const SimState& state, void* context);
// Wipes the live bar off the terminal line, if shown.
void clearBar(SweepProgress& progress);
// The line of a finished realization: its step, rate, events and measures.
void reportStep(SweepProgress& progress, int step, Real rate, const BatchStep& s);
