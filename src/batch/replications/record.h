// run.json of a replicated run: what was run (the parameters, the event
// cap, the number of replications), the run seed and how each
// replication's clock is derived from it, and every replication's folder
// and clock, so any one of them can be rerun alone with --clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "batch/options.h"

// Writes the record as run.json in the current folder, whole or not at all,
// the list of replications one entry at a time, so the list is never held
// as a whole; on failure `problem` holds one line saying why. Its keys are
// those of a sweep's run.json where they mean the same ("command" is
// "replications"), then "replications", "failed", "runSeed", the rule
// "clockOfReplication", "summary" and the list "replicationClocks".
// A run stopped by SIGINT or SIGTERM (`interruptedBy`) says so after
// "failed": "interrupted" with the signal and how many replications the
// summary holds.
bool writeReplicationRecord(const BatchOptions& options, std::uint64_t runSeed, int failed,
                            std::chrono::system_clock::time_point started, std::chrono::system_clock::time_point ended,
                            std::string& problem, int interruptedBy = 0, int summarized = 0);
