// The simulations at the answer, each on its own generator, a few at once.
#include "batch/solve/verify.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "batch/replications/seeds.h"
#include "textbook/engine.h"

namespace {

// Simulates a model several times and gathers the results: runOne carries one realization to its
// end and leaves its P and M in a OneRun, and verifyBySimulation spreads the runs over threads and
// adds them up. The threads share the counter from which each takes its next index, so every slot
// of runs has one writer. The adding waits for the joins.
struct OneRun {
  OneBased<double, 3> P;
  OneBased<double, 3> M;
  bool capped;
};

void runOne(const TextbookModel& model, double precision, std::uint64_t maxEvents, std::uint64_t seed,
            OneRun& out) {
  auto run = std::make_unique<TextbookRun>();
  startTextbookRun(model, seed, *run);
  for (;;) {
    runTextbookEvent(*run);
    // Precision is tested only when an event closes a batch, and before the cap, so a run that
    // meets both at one event is not counted as capped.
    if (run->batchClosed) {
      EstimatesBySource estimates;
      if (textbookEstimates(*run, estimates) && precisionReached(estimates, precision)) break;
    }
    if (maxEvents != 0 && run->events >= maxEvents) {
      out.capped = true;
      break;
    }
  }
  for (int k = 1; k <= 3; ++k) {
    out.P[k] = runningRefusalShare(*run, k);
    out.M[k] = runningMeanWait(*run, k);
  }
}

}  // namespace

void verifyBySimulation(const TextbookModel& model, double precision, std::uint64_t maxEvents, int replications,
                        std::uint64_t runSeed, int threads, Verification& verification) {
  verification = Verification{};
  verification.replications = replications;
  verification.runSeed = runSeed;
  std::vector<OneRun> runs(static_cast<std::size_t>(replications), OneRun{});
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next++; i < replications; i = next++) {
      runOne(model, precision, maxEvents, replicationSeed(runSeed, i + 1), runs[static_cast<std::size_t>(i)]);
    }
  };
  // The calling thread works too: 8 threads for 3 replications give a count of 3, two of them new.
  // The clamp needs at least 1 replication.
  const int count = std::clamp(threads, 1, replications);
  std::vector<std::thread> pool;
  for (int t = 1; t < count; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  for (const OneRun& one : runs) {
    for (int k = 1; k <= 3; ++k) {
      addValue(one.P[k], verification.P[k]);
      addValue(one.M[k], verification.M[k]);
    }
    verification.capped += one.capped ? 1 : 0;
  }
}

bool insideInterval(const RunningMean& mean, double exact) {
  // A value exactly on the edge counts as inside; a NaN half-width gives false.
  return std::fabs(mean.mean - exact) <= halfWidth95(mean);
}
