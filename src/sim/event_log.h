// The event log "fileout.dat": six lines appended after every realization
// the user did not stop.
#pragma once

#include <cstdint>

#include "platform/stored_real.h"
#include "sim/sim_state.h"

void appendEventLog(Real value, std::int16_t src, std::int16_t rate, SimState& state);
