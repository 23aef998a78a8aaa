// One realization of the queueing model at one device rate, shown live,
// closed by its prompt and logged.
#pragma once

#include <cstdint>

#include "platform/one_based.h"
#include "platform/stored_real.h"
#include "sim/sim_state.h"

void runRealization(bool& abortFlag, Real deviceRate, bool& lastRealizationFlag, SimState& state);

// ---- Watching realizations from outside (batch runs) ---------------------
// Called every kWatchProgressEvents events of a running realization with
// the events run so far; it must not draw or read keys.
using RealizationProgress = void (*)(std::uint64_t events, const SimState& state, void* context);
constexpr std::uint64_t kWatchProgressEvents = std::uint64_t{1} << 16;

// Program-wide and zero-filled: no cap and no progress calls, so the program
// itself runs every realization to its stopping rule or to Esc.
struct RealizationWatch {
  std::uint64_t maxEvents;       // 0: no cap; else a realization ends after this many events
  RealizationProgress progress;  // may be null
  void* progressContext;
  std::uint64_t events;          // events run by the last realization
  bool capped;                   // the last realization ended at maxEvents, not by its rule or Esc
  OneBased<bool, 3> statsUpdated;  // the last realization recomputed P, M and their measures of source k
};
extern RealizationWatch realizationWatch;

// ---- The steps of one realization (runRealization is start, events, finish) ----

// What the statistics step of one source works from: its counts and its two
// sums, the sums as the bits of their stored values. (The sums are not side
// by side, so that they are read and written one at a time, as the loop has
// just stored them.)
struct StatisticsInputs {
  bool known;  // the step has run for this source in this realization
  std::uint64_t waitSum;
  std::int64_t arrivals;
  std::uint64_t waitSqSum;
  std::int64_t refusals;
};

// The working state of one realization. The model keeps pending intervals,
// not event times: only the winner of an event gets a new interval. What it
// keeps about the statistics assumes that between events nothing but the
// loop changes the state; startRealization sets it up from the state.
struct RealizationRun {
  OneBased<Real, 3> arrivalInterval;    // what source k's next arrival adds to the model clock
  Real serviceInterval;                 // what the next completion adds; 0 right after a restart
  std::int16_t k;                       // the source chosen at the current event
  Real t;                               // arrivalInterval[k] at the moment of choice
  OneBased<std::int32_t, 3> plotMark;   // pacing of the live plot: next point at 4 × plotMark arrivals
  bool done;                            // the event loop is to end
  std::uint8_t key;                     // the last key code read
  // Per source, the inputs of the statistics step last taken; while
  // `statisticsPending`, the step has been taken but its values not yet
  // stored (see takeStatisticsStep).
  OneBased<StatisticsInputs, 3> lastStatistics;
  OneBased<bool, 3> statisticsPending;
  // Per source: its measures, as they stand once settled, are known not to
  // be both below 0.1, so the stopping rule is not met (false: not known).
  OneBased<bool, 3> missesGoal;
};

// False when a source rate or the device rate is not positive: no interval
// exists then, and the realization ends at once as stopped.
bool ratesUsable(Real deviceRate, const SimState& state);
// Start: seeds, empties the buffer, places the first request, draws the screen.
void startRealization(bool& abortFlag, Real deviceRate, RealizationRun& run, SimState& state);
void selectArrival(RealizationRun& run);                      // k and t: the smallest interval, ties to the lower source
void restartArrivals(RealizationRun& run, SimState& state);   // the idle device: three new intervals, one request placed
void updateStatistics(std::int16_t k, SimState& state);       // P, M and their precision measures for source k
// The same step written out as defined, every operation in extended
// precision; updateStatistics gives the same stored values, faster.
void updateStatisticsInExtended(std::int16_t k, SimState& state);
bool stoppingRuleMet(const SimState& state);                  // all six precision measures below 0.1
// The statistics step of the event loop for source k, taken with the
// source's counts and sums as they are now. Its values are a function of
// those inputs alone, so the step keeps the inputs and stores its values
// only when they are looked at (settleStatistics): most steps are followed
// by another of the same source before anything reads them. A step with
// the same inputs as the one before it for that source stores nothing new
// and is dropped. True when the step has new inputs.
bool takeStatisticsStep(std::int16_t k, RealizationRun& run, SimState& state);
// Stores the values of source k's pending step, or of every source's: after
// it the state holds exactly what running each step at once would have left.
void settleStatistics(std::int16_t k, RealizationRun& run, SimState& state);
void settleAllStatistics(RealizationRun& run, SimState& state);
// The stopping rule on the measures as they stand once settled; a source
// whose settled measures are known to miss the goal decides it without
// settling the others.
bool stoppingRuleMetOnceSettled(RealizationRun& run, SimState& state);
// One pass of the event loop, with the statistics settled at its end, so the
// state is as the event leaves it.
void runEvent(bool& abortFlag, RealizationRun& run, SimState& state);
// The same pass as the realization runs it, statistics left pending.
void runEventUnsettled(bool& abortFlag, RealizationRun& run, SimState& state);
// End: the closing prompt, the early-exit message or the six log lines.
void finishRealization(bool& abortFlag, bool& lastRealizationFlag, SimState& state);
// The device rate as the log carries it: rounded half to even, held to -32768..32767.
std::int16_t logRate(Real deviceRate);
