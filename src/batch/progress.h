// What smo-batch says on stderr while a sweep runs: during each realization
// a live bar when stderr is a terminal, else a line about every 10 seconds;
// and one line after each.
#pragma once

#include <chrono>
#include <cstdint>

#include "batch/batch_steps.h"
#include "sim/sim_state.h"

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
