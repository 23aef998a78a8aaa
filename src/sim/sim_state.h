// The simulator state: everything the engine keeps beyond one step of a
// realization — per-source counters and sums, P and M with their precision
// measures, the model clock, the rates, the waiting buffer and the live
// display's counters.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/one_based.h"
#include "platform/stored_real.h"
#include "sim/wait_buffer.h"

struct PlotState {
  // Live-plot points drawn in panel k. 64-bit, as the counts below: a
  // realization runs until Esc however long that takes.
  OneBased<std::int64_t, 3> pointCount;
  std::uint8_t awaitStart;               // 1: the next realization screen waits for Enter
};

// The counts are 64-bit: at tens of millions of events a second no
// realization a person can run comes near their limit, so the statistics
// step always sees the true count.
struct SimState {
  OneBased<std::int64_t, 3> refusals;  // requests refused because the buffer was full
  OneBased<std::int64_t, 3> arrivals;  // requests arrived, refused ones included
  OneBased<Real, 3> waitSum;           // sum of waiting times of requests that entered service
  OneBased<Real, 3> relErrP;           // precision of P; 10 while the source has no refusal
  OneBased<Real, 3> P;                 // refusal probability refusals / arrivals
  OneBased<Real, 3> relErrM;           // precision of M; 10 while M is 0
  OneBased<Real, 3> M;                 // mean waiting time per arrived request
  OneBased<Real, 3> waitSqSum;         // sum of squared waiting times
  Real confidenceFactor;               // 1.7, the multiplier of both precision measures
  std::FILE* eventLog;                 // handle of "fileout.dat" during one append
  Real modelTime;                      // model clock of the realization
  OneBased<Real, 3> sourceRate;        // per-phase rate of source k's Erlang intervals
  WaitBuffer buffer;                   // the requests waiting for the device
  Real deviceRate;                     // the service time is 1 / deviceRate
  PlotState display;                   // the realization display's counters
};

// Zeroes the counters and the two sums of every source and sets
// confidenceFactor to 1.7; P, M, the precision measures and all else stay.
void resetStatistics(SimState& state);
// Stores the three source rates and arms the start prompt.
void setSourceRates(Extended rate1, Extended rate2, Extended rate3, SimState& state);
