// What smo-batch says on stderr while a sweep runs: a live bar during each
// realization when stderr is a terminal, and one line after each.
#pragma once

#include <chrono>
#include <cstdint>

#include "batch/batch_steps.h"
#include "sim/sim_state.h"

struct SweepProgress {
  using Clock = std::chrono::steady_clock;
  bool live;                  // stderr is a terminal: a live bar during each realization
  int realizations;           // of the whole sweep
  std::uint64_t maxEvents;    // 0: no cap
  Clock::time_point stepStart;
  Clock::time_point lastBar;
  bool barShown;
};

// Ready for a sweep of `realizations`, timed from now.
void startProgress(SweepProgress& progress, int realizations, std::uint64_t maxEvents);
// The realization watch's progress call (context: the SweepProgress); runs
// inside the event loop, so it allocates nothing.
void showLiveBar(std::uint64_t events, const SimState& state, void* context);
// Wipes the live bar off the terminal line, if shown.
void clearBar(SweepProgress& progress);
// The line of a finished realization: its step, rate, events and measures.
void reportStep(SweepProgress& progress, int step, Real rate, const BatchStep& s);
