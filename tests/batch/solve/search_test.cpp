// The design questions answered from the exact solution: against the
// M/D/1/K queue worked out here on its own (one Poisson source), against
// the definition of the answer (met at it, missed just below it), and the
// capacity against a scan of every capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "batch/solve/capacity_search.h"
#include "batch/solve/rate_search.h"
#include "theory/exact_solution.h"
#include "md1k.h"

namespace {

using md1k_reference::MD1K;
using md1k_reference::md1k;

// The two zero rates leave one active source, so the single-source tests read entry 1 of P and M
// alone. A test that needs a particular device rate sets it on the returned model.
TextbookModel poissonModel(double lambda, int places) {
  return TextbookModel{{{lambda, 0.0, 0.0}}, 1.0, 1, places, QueueOrder::lifo};
}

TEST(Md1kReference, AgreesWithTheExactSolutionAtAFewRates) {
  // The reference itself, checked once against the solver's M/D/1/K rows
  // on a model where the two share nothing but the definition.
  for (double mu : {0.7, 1.3, 4.0}) {
    // Against arrivals at rate 1 these device rates give loads of about 1.43, 0.77 and 0.25. The
    // overloaded one still has a steady state, because the buffer is finite.
    for (int places : {1, 3, 8}) {
      SCOPED_TRACE("mu " + std::to_string(mu) + " places " + std::to_string(places));
      TextbookModel model = poissonModel(1.0, places);
      model.deviceRate = mu;
      ExactSolution solution;
      solveTextbookModel(model, solution);
      // Stops here if there was no solution, before its values are divided by the reference's.
      ASSERT_TRUE(solution.solved);
      const MD1K ref = md1k(1.0, mu, places);
      EXPECT_NEAR(solution.P[1] / ref.P, 1.0, 1e-9);
      EXPECT_NEAR(solution.M[1] / ref.M, 1.0, 1e-9);
    }
  }
}

struct RateCase {
  double lambda;
  int places;
  double targetP;
};

// Judges the rate found by the reference queue and not by the solver's own P, so an error shared
// by search and solver would still show.
TEST(RateSearch, OnePoissonSourceMeetsTheTargetExactlyAndMissesItJustBelow) {
  const RateCase cases[] = {{1.0, 1, 0.01}, {1.0, 4, 0.01}, {50.0, 4, 1e-3}, {3.0, 12, 1e-6}, {1.0, 2, 0.5}};
  for (const RateCase& c : cases) {
    SCOPED_TRACE("lambda " + std::to_string(c.lambda) + " places " + std::to_string(c.places) + " target " +
                 std::to_string(c.targetP));
    RateSearch search;
    std::string problem;
    // The false switches the target for M off, so the 0.0 after it sets no limit.
    ASSERT_TRUE(searchDeviceRate(poissonModel(c.lambda, c.places), SolveTargets{c.targetP, false, 0.0}, 2, search,
                                 problem))
        << problem;
    const double answer = search.rate;
    // The ratio makes the tolerance relative: for the target 1e-6 an absolute 1e-9 would let the
    // answer be off by one part in a thousand.
    EXPECT_NEAR(md1k(c.lambda, answer, c.places).P / c.targetP, 1.0, 1e-9);
    // P falls as the device gets faster, so the answer has to lie on the side that meets the
    // target; the 1e-12 only absorbs rounding between two separate computations.
    EXPECT_LE(md1k(c.lambda, answer, c.places).P, c.targetP * (1 + 1e-12));
    // A device 0.1% slower already misses, which is what makes the answer the smallest rate.
    EXPECT_GT(md1k(c.lambda, 0.999 * answer, c.places).P, c.targetP);
    EXPECT_GT(search.rootIterations, 0);
  }
}

TEST(RateSearch, ThreeSourcesWithATargetForTheWaitWhereItBinds) {
  // Defaults (shape 3, four places, lifo): a loose target for P and a tight
  // one for M, so M decides.
  TextbookModel model = defaultTextbookModel(1.0);
  const SolveTargets targets{0.5, true, 0.002};
  RateSearch search;
  std::string problem;
  ASSERT_TRUE(searchDeviceRate(model, targets, 4, search, problem)) << problem;
  // The target holds for each source, so the largest M of the three is the one that sits on it.
  double worstM = 0.0;
  for (int k = 1; k <= 3; ++k) worstM = std::max(worstM, search.solution.M[k]);
  EXPECT_NEAR(worstM / 0.002, 1.0, 1e-9);
  model.deviceRate = 0.999 * search.rate;
  ExactSolution below;
  solveTextbookModel(model, below);
  double belowM = 0.0;
  for (int k = 1; k <= 3; ++k) belowM = std::max(belowM, below.M[k]);
  EXPECT_GT(belowM, 0.002);
  // P stays strictly under its loose limit at the answer, which confirms that M alone set the
  // rate.
  for (int k = 1; k <= 3; ++k) EXPECT_LT(search.solution.P[k], 0.5);
}

TEST(RateSearch, TheOrderChangesMButNotTheRateThatPDecides) {
  TextbookModel lifo = defaultTextbookModel(1.0);
  TextbookModel fifo = lifo;
  fifo.order = QueueOrder::fifo;
  RateSearch a, b;
  std::string problem;
  ASSERT_TRUE(searchDeviceRate(lifo, SolveTargets{0.01, false, 0.0}, 2, a, problem));
  ASSERT_TRUE(searchDeviceRate(fifo, SolveTargets{0.01, false, 0.0}, 2, b, problem));
  // Compared without a tolerance: the order of the queue may not enter the search for P even
  // through rounding.
  EXPECT_EQ(a.rate, b.rate);
  double worst = 0.0;
  for (int k = 1; k <= 3; ++k) worst = std::max(worst, a.solution.P[k]);
  EXPECT_NEAR(worst / 0.01, 1.0, 1e-9);
  // Both solutions stand at the same device rate, so the difference in M comes from the order
  // alone.
  EXPECT_NE(a.solution.M[1], b.solution.M[1]);
}

TEST(RateSearch, ATargetMetAtTheSlowestDeviceIsAnsweredThere) {
  RateSearch search;
  std::string problem;
  ASSERT_TRUE(searchDeviceRate(poissonModel(1.0, 2), SolveTargets{0.9999, false, 0.0}, 1, search, problem));
  EXPECT_TRUE(search.metAtLowest);
  // The answer is the lower end of the search itself, not a root near it, hence exact equality.
  EXPECT_EQ(search.rate, lowestDeviceRate(poissonModel(1.0, 2)));
}

// targetM counts only when hasM is true.
struct CapacityCase {
  double rate;
  double targetP;
  bool hasM;
  double targetM;
};

TEST(CapacitySearch, IsTheSmallestOfAScanOfEveryCapacity) {
  const CapacityCase cases[] = {
      {400.0, 0.01, false, 0.0}, {300.0, 1e-3, false, 0.0}, {320.0, 0.05, true, 0.004}, {900.0, 0.2, false, 0.0}};
  for (const CapacityCase& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + " target " + std::to_string(c.targetP));
    const SolveTargets targets{c.targetP, c.hasM, c.targetM};
    TextbookModel model = defaultTextbookModel(c.rate);
    int scanned = 0;
    // Capacities rise from 1 and the loop ends at the first that meets the targets, so 0 is free
    // to mean that none was found.
    for (int capacity = 1; capacity <= 64 && scanned == 0; ++capacity) {
      model.capacity = capacity;
      ExactSolution solution;
      solveTextbookModel(model, solution);
      ASSERT_TRUE(solution.solved);
      bool met = true;
      for (int k = 1; k <= 3; ++k) {
        met = met && solution.P[k] <= c.targetP && (!c.hasM || solution.M[k] <= c.targetM);
      }
      if (met) scanned = capacity;
    }
    ASSERT_GT(scanned, 0);
    CapacitySearch search;
    std::string problem;
    ASSERT_TRUE(searchCapacity(model, targets, search, problem)) << problem;
    EXPECT_EQ(search.capacity, scanned);
    // Capacity 1 is the smallest tried, so an answer of 1 has no neighbour below to report.
    EXPECT_EQ(search.hasBelow, scanned > 1);
    if (search.hasBelow) {
      // One source over one target is enough for the capacity below to count as a miss.
      bool belowMet = true;
      for (int k = 1; k <= 3; ++k) {
        belowMet = belowMet && search.below.P[k] <= c.targetP && (!c.hasM || search.below.M[k] <= c.targetM);
      }
      EXPECT_FALSE(belowMet);
    }
  }
}

TEST(CapacitySearch, ATargetBeyondSixtyFourPlacesIsRefused) {
  // At a device slower than the arrivals no buffer keeps refusals at 1%.
  CapacitySearch search;
  std::string problem;
  EXPECT_FALSE(searchCapacity(defaultTextbookModel(50.0), SolveTargets{0.01, false, 0.0}, search, problem));
  // Matches a fragment, so the rest of the message can be reworded without touching the test.
  EXPECT_NE(problem.find("cannot be met"), std::string::npos) << problem;
}

}  // namespace
