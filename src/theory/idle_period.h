// The idle device. When a service ends with the buffer empty the device
// waits for the next request while the sources' phases run on; the first
// request that arrives goes straight into service. Phase steps that send
// no request only raise the phase digits, so the idle chain has no cycle:
// one pass in increasing phase-state order gives the expected visits
// (each visit lasts 1 / total on average) and where the idle period ends,
// with sums of positive terms only.
#pragma once

#include <vector>

#include "theory/phase_space.h"

struct IdlePeriod {
  std::vector<double> time;   // expected time spent idle in each phase state
  std::vector<double> start;  // chance of each phase state as the next service starts
  double length;              // expected idle time in all
};

// The idle period that starts with the phase states weighted by `begin`
// (a distribution, or any non-negative weights: the results scale with it).
void solveIdlePeriod(const PhaseSpace& space, const std::vector<double>& begin, IdlePeriod& idle);

// kernel[p * size + q]: the chance that an idle period begun in phase state
// p ends with the next service starting in phase state q.
void makeIdleKernel(const PhaseSpace& space, std::vector<double>& kernel);
