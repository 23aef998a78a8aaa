// Replication seeds: a clock or a generator seed per replication, from the
// run seed.
#include "batch/replications/seeds.h"

#include <algorithm>

// Widened to 64 bits from the first product on. 01:02:03.04 gives 3723 seconds, so 372304.
std::uint64_t clockRunSeed(const TimeOfDay& clock) {
  return ((std::uint64_t{clock.hours} * 60 + clock.minutes) * 60 + clock.seconds) * 100 + clock.hundredths;
}

TimeOfDay replicationClock(std::uint64_t runSeed, int replication) {
  const std::uint64_t step = static_cast<std::uint64_t>(replication - 1) % kHundredthsPerDay;
  // Both terms are reduced to a day before the product, which then stays far below 2^64. With run
  // seed 0, replication 2 is at 5339813, that is 14:49:58.13.
  const std::uint64_t at = (runSeed % kHundredthsPerDay + step * kClockStride) % kHundredthsPerDay;
  TimeOfDay clock{};
  clock.hundredths = static_cast<std::uint16_t>(at % 100);
  clock.seconds = static_cast<std::uint16_t>(at / 100 % 60);
  clock.minutes = static_cast<std::uint16_t>(at / 6000 % 60);
  clock.hours = static_cast<std::uint16_t>(at / 360000);
  return clock;
}

std::uint64_t replicationSeed(std::uint64_t runSeed, int replication) {
  return runSeed + static_cast<std::uint64_t>(replication - 1) * kSeedStride;
}

std::string replicationFolder(int replication, int count) {
  // All folders of a run share one width, so their names sort by number: of 1500, replication 7 is
  // "rep-0007".
  const int digits = std::max<int>(3, static_cast<int>(std::to_string(count).size()));
  std::string number = std::to_string(replication);
  if (static_cast<int>(number.size()) < digits) number.insert(0, digits - number.size(), '0');
  return "rep-" + number;
}
