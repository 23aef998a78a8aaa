// The live screen of a running realization: three panels, one per source,
// plotting the running refusal probability with the two precision labels.
#pragma once

#include <cstdint>

#include "platform/stored_real.h"
#include "sim/sim_state.h"

void clearPlotCounters(PlotState& plot);
void drawRealizationScreen(Real deviceRate, PlotState& plot);
void plotRealizationPoint(std::int16_t k, Real p, Real errM, Real errP, PlotState& plot);
