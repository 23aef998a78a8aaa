// The sweep of a batch run through the program's own engine: menu item 2 on
// the program-level data, the same realizations and files, watched from
// outside by the realization watch and the sweep observer, which record
// what the results table does not keep.
#pragma once

#include "batch/batch_steps.h"
#include "batch/options.h"
#include "batch/progress.h"
#include "batch/session.h"

// Runs the sweep of `options` in the current folder with `session`
// installed: the program's data set as the program starts, then menu item 2.
// Each realization is recorded in `steps` (with the time of day the
// session's clock seeded it from) and reported through `progress`; the
// run's start and end times are recorded too. Returns false when the sweep
// was stopped before saving.
bool runBatchSweep(const BatchOptions& options, const BatchSession& session, BatchSteps& steps,
                   SweepProgress& progress);
