// Progress without a terminal: during a long realization a line about every
// 10 seconds with the events so far and the largest precision measure, and
// nothing in between.
#include "batch/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string shown(std::uint64_t events, const SimState& state, SweepProgress& progress) {
  testing::internal::CaptureStderr();
  showProgress(events, state, &progress);
  return testing::internal::GetCapturedStderr();
}

TEST(ProgressTest, WithoutATerminalALongRealizationGetsALineEveryTenSeconds) {
  static SimState state;
  state = SimState{};
  state.deviceRate = 200;
  for (int k = 1; k <= 3; ++k) state.relErrM[k] = 0.01L * k;
  state.relErrP[1] = 0.05L;
  state.relErrP[2] = 0.2L;
  state.relErrP[3] = 0.1L;

  SweepProgress progress{};
  startProgress(progress, 3, 0);
  progress.live = false;  // as under ctest, a log file or a pipe
  progress.step = 2;
  EXPECT_EQ(progress.lineEvery, std::chrono::seconds(10));
  EXPECT_EQ(shown(65536, state, progress), "") << "the realization has just begun";

  progress.lastShown -= std::chrono::seconds(11);
  EXPECT_EQ(shown(131072, state, progress),
            "step 2/3  rate 200  131072 events so far  largest measure relErrP2 0.2\n");
  EXPECT_EQ(shown(196608, state, progress), "") << "the next line waits another 10 seconds";

  // The measure the stopping rule still waits for, whichever quantity it is.
  state.relErrM[3] = 10;
  progress.lastShown -= std::chrono::seconds(10);
  EXPECT_EQ(shown(262144, state, progress),
            "step 2/3  rate 200  262144 events so far  largest measure relErrM3 10\n");
}

// The line of a finished realization names the largest measure and stays
// under 100 columns however long its numbers grow.
TEST(ProgressTest, AFinishedRealizationIsOneLineUnderAHundredColumns) {
  SweepProgress progress{};
  startProgress(progress, 20, 0);
  progress.live = false;
  BatchStep step{};
  step.events = 12345678901234ull;
  for (int k = 1; k <= 3; ++k) {
    step.relErrP[k] = 0.0987654L;
    step.relErrM[k] = 0.0123456L;
  }
  step.relErrM[2] = 0.0000987654L * 1000;
  step.relErrP[3] = 0.099999L;
  step.capped = true;
  testing::internal::CaptureStderr();
  reportStep(progress, 20, 123.456789012L, step);
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_LT(line.size(), 100u) << line;
  EXPECT_EQ(line.rfind("step 20/20  rate 123.456789", 0), 0u) << line;
  EXPECT_NE(line.find("12345678901234 events"), std::string::npos) << line;
  EXPECT_NE(line.find("largest relErrP3 0.1  capped\n"), std::string::npos) << line;
}

}  // namespace
