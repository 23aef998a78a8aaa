// What a batch run records of each realization beyond the results table:
// the precision measures it ended with, its counts, its model time and
// whether the event cap ended it. The run fills it, the exports read it.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.h"

#include "platform/one_based.h"
#include "platform/stored_real.h"
#include "results/results_table.h"

// What a run records of each realization beyond the results table.
struct BatchStep {
  OneBased<Real, 3> relErrP;            // the precision measures the realization ended with
  OneBased<Real, 3> relErrM;
  OneBased<std::int64_t, 3> arrivals;   // counted in this realization
  OneBased<std::int64_t, 3> refusals;
  std::uint64_t events;                 // events of the realization
  Real modelTime;                       // its model clock at the end
  bool capped;                          // ended by --max-events, not by its stopping rule
  bool stopped;                         // stopped before its end (a SIGINT or SIGTERM): not a result
  TimeOfDay seededFrom;                 // the time of day its random numbers were seeded from
  OneBased<bool, 3> statsUpdated;       // P, M and their measures of source k recomputed in it; if not,
                                        // they are the previous realization's
};

struct ExactSweep;

struct BatchSteps {
  bool recorded;  // false for a table read from a file: those columns stay empty
  int capped;     // how many realizations ended at the cap
  std::chrono::system_clock::time_point started;  // wall-clock time of the run's start and end
  std::chrono::system_clock::time_point ended;
  OneBased<BatchStep, maxSteps> step;
  const ExactSweep* exact;  // --exact: the textbook model's exact values per step; null: none
  bool intervals;           // the textbook model: the measures are relative 95% half-widths, 10 for none
  bool interrupted;         // SIGINT or SIGTERM stopped the sweep in the realization at interruptedRate
  Real interruptedRate;
  int signal;               // that signal
};
