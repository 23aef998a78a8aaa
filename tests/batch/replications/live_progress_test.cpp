// What the parent of replications shows while they run, read from the
// memory the children write into: replications done and running, the
// events of all of them so far and the largest precision measure; without
// a terminal a line about every 10 seconds.
#include "batch/replications/live_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LiveProgress, TheLineAddsUpTheRunningAndTheEndedReplications) {
  LiveProgress live;
  startLiveProgress(live, 5, 2);
  ASSERT_NE(live.shared, nullptr);
  live.live = false;  // as under ctest
  EXPECT_EQ(liveProgressText(live), "replications 0/5 done, 0 running  0 events");

  // Two running: the first at 3 million events with relErrP2 0.3, the
  // second at 1 million with relErrM1 0.7.
  SharedSweepProgress& first = live.shared->slot[0];
  SharedSweepProgress& second = live.shared->slot[1];
  first.replication = 1, first.events = 3'000'000, first.largest = 0.3, first.largestCode = 2;
  second.replication = 2, second.events = 1'000'000, second.largest = 0.7, second.largestCode = 4;
  EXPECT_EQ(liveProgressText(live),
            "replications 0/5 done, 2 running  4000000 events  largest measure relErrM1 0.7");

  // The first ends: its events stay counted and its slot is free.
  testing::internal::CaptureStderr();
  endOfReplication(live, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.replication.load(), 0);
  second.events = 2'500'000;
  EXPECT_EQ(liveProgressText(live),
            "replications 1/5 done, 1 running  5500000 events  largest measure relErrM1 0.7");

  // Without a terminal: nothing until 10 seconds have passed, then a line.
  testing::internal::CaptureStderr();
  tickLiveProgress(live);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  live.lastShown -= std::chrono::seconds(11);
  testing::internal::CaptureStderr();
  tickLiveProgress(live);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "replications 1/5 done, 1 running  5500000 events  largest measure relErrM1 0.7\n");
  finishLiveProgress(live);
}

}  // namespace
