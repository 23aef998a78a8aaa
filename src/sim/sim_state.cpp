// The simulator state's two operations of the rate sweep: the statistics
// reset before every realization and the source rates at the sweep's start.
#include "sim/sim_state.h"

void resetStatistics(SimState& state) {
  for (int k = 1; k <= 3; ++k) {
    state.refusals[k] = 0;
    state.arrivals[k] = 0;
    state.waitSum[k] = 0.0L;
    state.waitSqSum[k] = 0.0L;
  }
  // 1.7 rounded to the stored precision: the multiplier of both precision measures.
  state.confidenceFactor = 1.7L;
}

void setSourceRates(Extended rate1, Extended rate2, Extended rate3, SimState& state) {
  state.sourceRate[1] = rate1;
  state.sourceRate[2] = rate2;
  state.sourceRate[3] = rate3;
  state.display.awaitStart = 1;
}
