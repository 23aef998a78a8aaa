// Replication seeds: replication 1 runs at the run's own clock or seed,
// the next ones step through the day by the stride worked out by hand, and
// no two of a day's worth of replications share a clock.
#include "batch/replications/seeds.h"

#include "batch/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool sameClock(const TimeOfDay& a, const TimeOfDay& b) {
  return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds && a.hundredths == b.hundredths;
}

TEST(ReplicationSeedsTest, ClocksStepThroughTheDayFromTheRunsOwn) {
  // 12:34:56.78 is ((12 * 60 + 34) * 60 + 56) * 100 + 78 hundredths.
  const std::uint64_t seed = clockRunSeed({12, 34, 56, 78});
  EXPECT_EQ(seed, 4529678u);
  const struct {
    std::uint64_t runSeed;
    int replication;
    const char* clock;
  } rows[] = {
      {4529678, 1, "12:34:56.78"},           // the run's own clock
      {4529678, 2, "03:24:54.91"},           // 4529678 + 5339813 − 8640000 = 1229491
      {4529678, 3, "18:14:53.04"},           // 1229491 + 5339813 = 6569304
      {0, 1, "00:00:00.00"},
      {8639999, 1, "23:59:59.99"},
      {8640000 + 5, 1, "00:00:00.05"},       // a seed beyond a day counts modulo the day
      {0, 8640001, "00:00:00.00"},           // a whole day of steps comes back round
  };
  for (const auto& row : rows) {
    EXPECT_EQ(clockText(replicationClock(row.runSeed, row.replication)), row.clock)
        << row.runSeed << ", replication " << row.replication;
  }
  for (const TimeOfDay clock : {TimeOfDay{0, 0, 0, 0}, TimeOfDay{7, 5, 9, 1}, TimeOfDay{23, 59, 59, 99}}) {
    EXPECT_TRUE(sameClock(replicationClock(clockRunSeed(clock), 1), clock)) << clockText(clock);
  }
}

TEST(ReplicationSeedsTest, ADaysWorthOfReplicationsHaveDistinctClocks) {
  std::vector<bool> seen(kHundredthsPerDay, false);
  for (int i = 1; i <= kMaxReplications; ++i) {
    const std::uint64_t at = clockRunSeed(replicationClock(123456, i));
    ASSERT_LT(at, kHundredthsPerDay);
    ASSERT_FALSE(seen[at]) << "replication " << i << " repeats a clock";
    seen[at] = true;
  }
}

TEST(ReplicationSeedsTest, GeneratorSeedsStepByTheOddStrideAndWrap) {
  EXPECT_EQ(replicationSeed(42, 1), 42u) << "replication 1 runs at the run's own seed";
  EXPECT_EQ(replicationSeed(42, 2), 42u + 0x9E3779B97F4A7C15u);
  EXPECT_EQ(replicationSeed(UINT64_MAX, 2), 0x9E3779B97F4A7C14u) << "modulo 2^64";
  EXPECT_NE(replicationSeed(7, 3), replicationSeed(7, 2));
}

TEST(ReplicationFolderTest, NumbersHaveAtLeastThreeDigitsAndAsManyAsTheCount) {
  EXPECT_EQ(replicationFolder(1, 8), "rep-001");
  EXPECT_EQ(replicationFolder(12, 999), "rep-012");
  EXPECT_EQ(replicationFolder(12, 1000), "rep-0012");
  EXPECT_EQ(replicationFolder(1000, 1000), "rep-1000");
}

}  // namespace
