// The seeds of replications. A run has one 64-bit run seed; replication i
// (1, 2, ...) gets its own seed from it, distinct from every other
// replication's, and replication 1 gets the run's own, so one replication
// reproduces the single run with the same seed.
//
// The program's model seeds its random numbers from the time of day, so
// its replications differ by their fixed clock: the run seed is taken as a
// count of hundredths of a second since midnight (modulo the 8 640 000 of
// a day), and replication i runs at
//     (runSeed + (i − 1) × 5 339 813) mod 8 640 000
// hundredths. 5 339 813 is about 0.618 of a day and shares no factor with
// 8 640 000 = 2^9 · 3^3 · 5^4, so the clocks of up to 8 640 000
// replications are all distinct and spread evenly over the day.
//
// A model with a 64-bit generator seed takes replicationSeed instead:
//     runSeed + (i − 1) × 0x9E3779B97F4A7C15 (mod 2^64),
// distinct for every i, since the step is odd.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

constexpr std::uint32_t kHundredthsPerDay = 8640000;
constexpr std::uint32_t kClockStride = 5339813;
constexpr std::uint64_t kSeedStride = 0x9E3779B97F4A7C15;
constexpr int kMaxReplications = static_cast<int>(kHundredthsPerDay);  // distinct clocks

// The run seed of a fixed clock: hundredths of a second since midnight.
std::uint64_t clockRunSeed(const TimeOfDay& clock);
// The fixed clock of replication `replication` (1 and up).
TimeOfDay replicationClock(std::uint64_t runSeed, int replication);
// The 64-bit generator seed of replication `replication` (1 and up).
std::uint64_t replicationSeed(std::uint64_t runSeed, int replication);

// The folder of replication `replication` of `count`: "rep-" and the number
// with at least three digits, as many as `count` has.
std::string replicationFolder(int replication, int count);
