// The statistics reset and the source rates of the simulator state.
#include "sim/sim_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every field gets a nonzero value before the reset, so a field the reset clears by mistake shows
// as plainly as one it fails to clear.
TEST(SimStateTest, ResetZeroesOnlyTheCountersAndSums) {
  SimState state;
  state = SimState{};
  for (int k = 1; k <= 3; ++k) {
    state.refusals[k] = 5;
    state.arrivals[k] = 9;
    state.waitSum[k] = 1.5L;
    state.waitSqSum[k] = 2.5L;
    state.P[k] = 0.25L;
    state.M[k] = 0.125L;
    state.relErrP[k] = 0.05L;
    state.relErrM[k] = 10.0L;
  }
  state.modelTime = 3.0L;
  state.deviceRate = 20.0L;
  state.buffer.source[4] = 2;
  state.display.pointCount[2] = 7;

  resetStatistics(state);
  resetStatistics(state);  // however often it runs, the factor stays 1.7

  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(state.refusals[k], 0);
    EXPECT_EQ(state.arrivals[k], 0);
    EXPECT_EQ(state.waitSum[k].value(), 0.0);
    EXPECT_EQ(state.waitSqSum[k].value(), 0.0);
    // The estimates from before the reset must survive it. Values such as 0.25 and 0.125 are exact
    // in binary, so they compare directly with double literals.
    EXPECT_EQ(state.P[k].value(), 0.25);
    EXPECT_EQ(state.M[k].value(), 0.125);
    // 0.05 has no finite binary form, so storing it rounds it; the expected value goes through the
    // same rounding, since the plain double 0.05 keeps more bits.
    EXPECT_EQ(state.relErrP[k].value(), static_cast<double>(roundToStored(0.05L)));
    EXPECT_EQ(state.relErrM[k].value(), 10.0);
  }
  // 1.7 as the stored precision holds it: 40 significant bits, not the double 1.7.
  EXPECT_EQ(state.confidenceFactor.value(), static_cast<double>(roundToStored(1.7L)));
  EXPECT_NE(state.confidenceFactor.value(), 1.7);
  EXPECT_EQ(state.modelTime.value(), 3.0);
  EXPECT_EQ(state.deviceRate.value(), 20.0);
  EXPECT_EQ(state.buffer.source[4], 2);
  EXPECT_EQ(state.display.pointCount[2], 7);
}

TEST(SimStateTest, SourceRatesArmTheStartPromptEvenWhenArmed) {
  SimState state;
  state = SimState{};
  state.display.awaitStart = 1;
  state.display.pointCount[1] = 3;
  setSourceRates(100.0L, 101.0L, 92.0L, state);
  EXPECT_EQ(state.sourceRate[1].value(), 100.0);
  EXPECT_EQ(state.sourceRate[2].value(), 101.0);
  EXPECT_EQ(state.sourceRate[3].value(), 92.0);
  // The flag was already 1 before the call, so a call that toggled it would leave 0 here.
  EXPECT_EQ(state.display.awaitStart, 1);
  // Setting rates must leave the plotted point counts alone: the 3 stored above stays 3.
  EXPECT_EQ(state.display.pointCount[1], 3);
}

}  // namespace
