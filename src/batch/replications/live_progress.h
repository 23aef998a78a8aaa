// What the parent of replications shows while they run, and how it tells
// them to stop. The children write their progress into memory shared with
// the parent (one slot per replication running, see progress.h); the
// parent reads it while it waits: on a terminal a live line (replications
// done and running, events so far, the largest precision measure), else a
// line about every 10 seconds. A SIGINT or SIGTERM the parent keeps is
// passed to the children through the same memory, so each stops once,
// writes what finished and ends by that signal.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "batch/progress.h"

struct SharedProgress {
  std::atomic<int> stopSignal;  // set by the parent: the children stop as if it had come to them
  int slots;
  SharedSweepProgress slot[1];  // `slots` of them
};

struct LiveProgress {
  using Clock = std::chrono::steady_clock;
  SharedProgress* shared;      // null: shared memory could not be had, nothing is shown
  std::size_t bytes;
  int count;                   // replications of the run
  int ended;
  std::uint64_t eventsEnded;   // of the replications that ended
  bool live;                   // stderr is a terminal
  bool lineShown;              // the live line is on the terminal
  Clock::duration lineEvery;   // without a terminal
  Clock::time_point lastShown;
};

// Maps the shared memory for `jobs` replications at once (before the first
// child); unmapped by finishLiveProgress.
void startLiveProgress(LiveProgress& live, int count, int jobs);
void finishLiveProgress(LiveProgress& live);

// In a child: takes a free slot for `replication`, reports its sweeps there
// and follows the parent's stop requests.
void joinLiveProgress(LiveProgress& live, int replication);

// In the parent while it waits: passes on a kept signal, and shows the line
// when its time has come.
void tickLiveProgress(LiveProgress& live);
// In the parent as a replication ends: its events are counted as ended and
// its slot freed; the live line is wiped, so the line said next stands alone.
void endOfReplication(LiveProgress& live, int replication);

// The line: "replications 3/16 done, 4 running  1234567 events  largest
// measure relErrM2 0.34" (no measure before any is known).
std::string liveProgressText(const LiveProgress& live);
