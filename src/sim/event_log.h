// The event log "fileout.dat": six lines appended after every realization
// the user did not stop.
#pragma once

#include <cstdint>

#include "platform/stored_real.h"
#include "sim/sim_state.h"

// Appends one line: the value, its source and the rounded device rate.
void appendEventLog(Real value, std::int16_t src, std::int16_t rate, SimState& state);

// Appends the six lines of a realization, P[1], M[1], P[2], M[2], P[3], M[3]
// of the state, all tagged with `rate`, in one write: programs appending to
// the same log at once never split or lose a group, and a group that cannot
// be written whole is taken back out of the file.
void appendEventLogGroup(std::int16_t rate, SimState& state);
