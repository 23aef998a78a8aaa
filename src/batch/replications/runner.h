// smo-batch --replications N: N independent sweeps of the same parameters,
// each the plain sweep of smo-batch run in a child process of its own with
// its own fixed clock, into a folder of its own (rep-001, rep-002, ...), at
// most --jobs at a time; then the summary of them all in the top folder.
#pragma once

#include "batch/options.h"

// Runs the replications of `options` and writes the summary; returns the
// exit status (kBatchReplicationFailed when one or more failed).
int runReplications(const BatchOptions& options);
