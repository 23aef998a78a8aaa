// One realization of the queueing model at one device rate, shown live,
// closed by its prompt and logged.
#pragma once

#include "platform/stored_real.h"
#include "sim/sim_state.h"

void runRealization(bool& abortFlag, Real deviceRate, bool& lastRealizationFlag, SimState& state);
