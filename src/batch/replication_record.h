// run.json of a replicated run: what was run (the parameters, the event
// cap, the number of replications), the run seed and how each
// replication's clock is derived from it, and every replication's folder
// and clock, so any one of them can be rerun alone with --clock.
#pragma once

#include <cstdint>
#include <string>

#include "batch/options.h"

constexpr const char* kRunRecordName = "run.json";

// Writes the record as run.json in the current folder, the list of
// replications one entry at a time, so the list is never held as a whole;
// on failure `problem` holds one line saying why.
bool writeReplicationRecord(const BatchOptions& options, std::uint64_t runSeed, std::string& problem);
