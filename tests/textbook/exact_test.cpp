// The textbook engine against the exact solution: over a table of models the
// exact P and M of every source lie inside the engine's 95% intervals about
// as often as 95% intervals should, none lies far outside, and where the
// lifo buffer never empties M is given no interval at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "textbook/engine.h"
#include "theory/exact_solution.h"

namespace {

struct Case {
  double r1, r2, r3, mu;
  int shape, capacity;
  QueueOrder order;
  bool mixes;  // the buffer empties often enough within the cap for M to get an interval
};

// The default sources over device rates from heavy overload to light load,
// both orders, and other shapes, capacities and sources.
constexpr QueueOrder lifo = QueueOrder::lifo, fifo = QueueOrder::fifo;
const Case kCases[] = {
    {100, 101, 92, 10, 3, 4, lifo, false}, {100, 101, 92, 20, 3, 4, lifo, false},
    {100, 101, 92, 30, 3, 4, lifo, false}, {100, 101, 92, 50, 3, 4, lifo, true},
    {100, 101, 92, 80, 3, 4, lifo, true},  {100, 101, 92, 100, 3, 4, lifo, true},
    {100, 101, 92, 120, 3, 4, lifo, true}, {100, 101, 92, 50, 3, 4, fifo, true},
    {100, 101, 92, 80, 3, 4, fifo, true},  {100, 101, 92, 60, 1, 3, lifo, true},
    {50, 20, 10, 40, 2, 2, fifo, true},    {30, 60, 90, 70, 3, 6, lifo, true},
};
constexpr std::uint64_t kSeeds[] = {11, 12, 13};
// The heavy lifo cases run to this cap (P is precise long before); the
// others have the larger one only as a hang guard.
constexpr std::uint64_t kHeavyCap = 2'000'000;
constexpr std::uint64_t kGuardCap = 200'000'000;
constexpr double kPrecision = 0.1;

struct Outcome {
  EstimatesBySource estimates;
  bool capped;
};

Outcome runEngine(const TextbookModel& model, std::uint64_t seed, std::uint64_t cap) {
  TextbookRun run;
  startTextbookRun(model, seed, run);
  Outcome outcome{{}, true};
  while (run.events < cap) {
    runTextbookEvent(run);
    if (run.batchClosed && textbookEstimates(run, outcome.estimates) &&
        precisionReached(outcome.estimates, kPrecision)) {
      outcome.capped = false;
      break;
    }
  }
  if (outcome.capped) textbookEstimates(run, outcome.estimates);
  return outcome;
}

TEST(TextbookExactTest, ExactValuesLieInsideTheEnginesIntervals) {
  int insideP = 0, intervalsP = 0, insideM = 0, intervalsM = 0;
  for (const Case& c : kCases) {
    const TextbookModel model{{{c.r1, c.r2, c.r3}}, c.mu, c.shape, c.capacity, c.order};
    ExactSolution exact;
    solveTextbookModel(model, exact);
    ASSERT_TRUE(exact.solved) << exact.reason;
    for (std::uint64_t seed : kSeeds) {
      SCOPED_TRACE(::testing::Message() << "device rate " << c.mu << ", shape " << c.shape << ", capacity "
                                        << c.capacity << (c.order == lifo ? ", lifo" : ", fifo") << ", seed "
                                        << seed);
      const Outcome outcome = runEngine(model, seed, c.mixes ? kGuardCap : kHeavyCap);
      EXPECT_EQ(outcome.capped, !c.mixes);
      for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(::testing::Message() << "source " << k);
        const SourceEstimate& e = outcome.estimates[k];
        ASSERT_LT(e.relErrP, kPrecision);
        ++intervalsP;
        insideP += std::fabs(e.P - exact.P[k]) <= e.halfWidthP;
        // Far outside is a fault, not chance.
        EXPECT_NEAR(e.P, exact.P[k], 4 * e.halfWidthP);
        if (!c.mixes) {
          EXPECT_EQ(e.relErrM, kUnformedRelErr);  // the bottom of the buffer never changed
          continue;
        }
        ASSERT_LT(e.relErrM, kPrecision);
        ++intervalsM;
        insideM += std::fabs(e.M - exact.M[k]) <= e.halfWidthM;
        EXPECT_NEAR(e.M, exact.M[k], 4 * e.halfWidthM);
      }
    }
  }
  std::printf("exact P inside the 95%% intervals: %d of %d; exact M: %d of %d\n", insideP, intervalsP, insideM,
              intervalsM);
  // 95% intervals with a sequential stop: a little under 95% is expected.
  EXPECT_GE(insideP, 0.85 * intervalsP);
  EXPECT_GE(insideM, 0.85 * intervalsM);
}

}  // namespace
