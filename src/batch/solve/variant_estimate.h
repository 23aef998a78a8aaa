// --solve with a model file whose variant has no exact values (a constant
// or uniform source, or uniform service): the answer by simulation, as the
// program's model gets it (program_grid.h), from --replications
// realizations of the general engine at each point (variant_simulation.h).
//  - the rate: at every rate of the grid --from/--to/--step; the answer is
//    the first grid rate from which the upper end of the 95% interval of
//    every source's P (and M, with a target for it) stays at or below the
//    target;
//  - the buffer: at --rate, capacities from 0 upwards, each simulated in
//    turn; the answer is the first whose upper bounds meet the targets.
// Both are estimates, no finer than their grid, and said so wherever shown.
#pragma once

#include <string>
#include <vector>

#include "batch/replications/variant_summary.h"
#include "batch/solve/variant_simulation.h"

// Fills `summary` with one step per rate of `rates` and sets `step` to the
// answer's (1-based; 0 when the last rate misses the targets). False when
// a kept signal stopped the run.
bool estimateVariantRate(const VariantModel& model, const std::vector<double>& rates, const VariantReplicas& how,
                         const SolveTargets& targets, VariantSummary& summary, int& step);

// The first step of `summary` from which every later step meets `targets`
// by its upper bounds; 0 when the last misses them.
int firstVariantStepMeetingBounds(const VariantSummary& summary, const SolveTargets& targets);

// Capacities from 0 up to 64 at device rate `rate`, until one meets the
// targets: tried[c] is capacity c. False with one line in `problem` when
// none does (or a kept signal stopped the run: `problem` empty).
bool estimateVariantCapacity(const VariantModel& model, double rate, const VariantReplicas& how,
                             const SolveTargets& targets, std::vector<VariantSummaryStep>& tried, std::string& problem);
