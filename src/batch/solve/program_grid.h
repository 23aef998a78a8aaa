// --solve rate with the program's model, which has no exact solution: the
// answer on the grid --from/--to/--step from --replications sweeps (each
// the plain sweep in a child process, as replications/runner.h runs them):
// the first grid rate from which the upper end of the 95% interval of every
// source's P (and M, with a target for it) stays at or below the target. A
// simulation estimate on that grid, and said so wherever it is shown.
#pragma once

#include <cstdint>
#include <string>

#include "batch/options.h"
#include "batch/replications/summary.h"
#include "batch/solve/targets.h"

// The upper end of the 95% interval of a mean; NaN below two values.
double upperBound95(const RunningMean& mean);

// The first step of `summary` from which every later step meets `targets`
// by the upper bounds; 0 when the last step misses them. A source left out
// at a step (no two values to bound) misses there.
int firstStepMeetingBounds(const ReplicationSummary& summary, const SolveTargets& targets);

// Runs the replications of `options` into rep-001, rep-002, ... of the
// current folder, `jobs` at a time, and adds those that ended well to
// `summary` in the order of their numbers; returns how many failed (each
// said in one line on stderr).
int runGridReplications(const BatchOptions& options, std::uint64_t runSeed, int jobs, ReplicationSummary& summary);
