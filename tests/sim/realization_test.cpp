// The realization event loop: event selection and its ties, the buffer and
// refusals, the statistics step and its guards, the stopping rule, the plot
// pacing, the keyboard poll and the three ends of a realization.
#include "sim/realization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "../../bench/plain_realization.h"
#include "display/recording_backend.h"
#include "platform/cp866.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "sim/random_variates.h"
#include "support/scratch_directory.h"
#include "support/screen_test.h"

namespace {

double stored(Extended x) { return static_cast<double>(roundToStored(x)); }

// Default sources 100, 101, 92; the clock at 00:00:00.00 seeds the generator
// with 0; the start prompt is not armed; "fileout.dat" goes to a scratch folder.
class RealizationTest : public HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    state = SimState{};
    setSourceRates(100.0L, 101.0L, 92.0L, state);
    state.display.awaitStart = 0;
    resetStatistics(state);
    backend.setTimeOfDay({0, 0, 0, 0});
  }

  // A state in the middle of a realization at device rate 20, for single events.
  void presetMidRealization() {
    state.deviceRate = 20.0L;
    clearBuffer(state.buffer);
    state.modelTime = 0.3L;
    run.serviceInterval = 0.05L;
    for (int s = 1; s <= 3; ++s) run.plotMark[s] = 1;
    randSeed = 12345;
  }

  ScratchDirectory folder;
  SimState state;
  RealizationRun run{};
  bool abortFlag = false;
  bool lastRealization = false;
};

TEST(RealizationSelectionTest, SmallestArrivalIntervalWinsTiesToTheLowerSource) {
  struct Row {
    double a1, a2, a3;
    int k;
  };
  const Row rows[] = {
      {0.1, 0.2, 0.3, 1}, {0.3, 0.2, 0.1, 3}, {0.3, 0.1, 0.2, 2},
      {0.2, 0.2, 0.2, 1}, {0.3, 0.2, 0.2, 2}, {0.2, 0.3, 0.2, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.a1 << " " << row.a2 << " " << row.a3);
    RealizationRun run{};
    run.arrivalInterval[1] = row.a1;
    run.arrivalInterval[2] = row.a2;
    run.arrivalInterval[3] = row.a3;
    selectArrival(run);
    EXPECT_EQ(run.k, row.k);
    EXPECT_EQ(run.t.value(), run.arrivalInterval[row.k].value());
  }
}

// The first 15 events with the generator seeded 0, traced by hand from the
// generator's formula: the restart places source 3's request at 0.0081471685
// (its interval 0.0070002869 is the smallest; source 1 draws 0.0234416825),
// event 1 takes it into service, and the 0.05 service interval then loses to
// every arrival until the buffer is full and source 3 is refused.
TEST_F(RealizationTest, HandTracedStartAtDeviceRate20) {
  startRealization(abortFlag, 20.0L, run, state);
  EXPECT_NEAR(run.arrivalInterval[1].value(), 0.0234416825, 1e-10);
  EXPECT_EQ(state.arrivals[3], 1);
  EXPECT_EQ(state.arrivals[1] + state.arrivals[2], 0);
  EXPECT_EQ(state.buffer.source[4], 3);
  EXPECT_EQ(run.serviceInterval.value(), 0.0);
  const double firstArrival = state.modelTime.value();
  EXPECT_NEAR(firstArrival, 0.0081471685, 1e-10);

  // Event 1: a completion at the same model time, waiting time 0.
  runEvent(abortFlag, run, state);
  EXPECT_EQ(state.modelTime.value(), firstArrival);
  EXPECT_EQ(state.waitSum[3].value(), 0.0);
  EXPECT_EQ(state.waitSqSum[3].value(), 0.0);
  EXPECT_EQ(state.buffer.source[4], 0);
  EXPECT_EQ(run.serviceInterval.value(), stored(1.0L / 20.0L));
  EXPECT_EQ(run.k, 3);
  EXPECT_EQ(state.P[3].value(), 0.0);
  EXPECT_EQ(state.relErrM[3].value(), 10.0);
  EXPECT_EQ(state.relErrP[3].value(), 10.0);
  EXPECT_FALSE(run.done);

  struct Step {
    int k;
    int arrivals[3];
    int refusals[3];
  };
  const Step steps[] = {
      {3, {0, 0, 2}, {0, 0, 0}}, {1, {1, 0, 2}, {0, 0, 0}}, {1, {2, 0, 2}, {0, 0, 0}},
      {2, {2, 1, 2}, {0, 0, 0}}, {3, {2, 1, 3}, {0, 0, 1}}, {3, {2, 1, 4}, {0, 0, 2}},
      {3, {2, 1, 5}, {0, 0, 3}}, {3, {2, 1, 6}, {0, 0, 4}}, {3, {2, 1, 7}, {0, 0, 5}},
      {3, {2, 1, 8}, {0, 0, 6}}, {3, {2, 1, 9}, {0, 0, 7}}, {2, {2, 2, 9}, {0, 1, 7}},
      {1, {3, 2, 9}, {1, 1, 7}}, {2, {3, 3, 9}, {1, 2, 7}},
  };
  int event = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "event " << ++event);
    runEvent(abortFlag, run, state);
    EXPECT_EQ(run.k, step.k);
    for (int s = 1; s <= 3; ++s) {
      EXPECT_EQ(state.arrivals[s], step.arrivals[s - 1]) << "source " << s;
      EXPECT_EQ(state.refusals[s], step.refusals[s - 1]) << "source " << s;
    }
    EXPECT_EQ(run.serviceInterval.value(), stored(1.0L / 20.0L));  // no completion in between
  }
  EXPECT_NEAR(state.modelTime.value(), 0.3002293454, 1e-10);
  // Slots 1..4 from the last placed to the first: 2, 1, 1, 3.
  EXPECT_EQ(state.buffer.source[1], 2);
  EXPECT_EQ(state.buffer.source[2], 1);
  EXPECT_EQ(state.buffer.source[3], 1);
  EXPECT_EQ(state.buffer.source[4], 3);
  // Panel 3 got its points at 4 and 8 arrivals, with P[3] = 0 from event 1:
  // on its base row 449, in light magenta; panels 1 and 2 have none.
  EXPECT_EQ(state.display.pointCount[3], 2);
  EXPECT_EQ(state.display.pointCount[1] + state.display.pointCount[2], 0);
  expectPixelColor(21, 449, 13);
  expectPixelColor(22, 449, 13);
  EXPECT_EQ(countColor(0, 0, 639, 479, 13), 2);
  EXPECT_FALSE(abortFlag);
  EXPECT_EQ(backend.pollCount(), 15u);
}

TEST_F(RealizationTest, ArrivalWinsATieWithTheServiceInterval) {
  struct Row {
    Extended service;  // the same literal as the arrival interval, so the tie is exact
    bool arrival;
  };
  for (const Row row : {Row{0.05L, true}, Row{0.0499L, false}}) {
    SCOPED_TRACE(static_cast<double>(row.service));
    std::memset(&state.arrivals, 0, sizeof state.arrivals);
    presetMidRealization();
    bool accepted;
    putRequest(2, 0.25L, accepted, state.buffer);
    run.serviceInterval = row.service;
    run.arrivalInterval[1] = 0.05L;
    run.arrivalInterval[2] = 0.07L;
    run.arrivalInterval[3] = 0.09L;
    runEvent(abortFlag, run, state);
    if (row.arrival) {
      EXPECT_EQ(state.arrivals[1], 1);
      EXPECT_EQ(state.modelTime.value(), stored(Extended(Real(0.3L)) + Extended(Real(0.05L))));
      EXPECT_EQ(state.buffer.source[3], 1);  // placed above the waiting request
      EXPECT_NE(run.arrivalInterval[1].value(), stored(0.05L));  // only the winner draws anew
      EXPECT_EQ(run.arrivalInterval[2].value(), stored(0.07L));
    } else {
      EXPECT_EQ(state.arrivals[1], 0);
      EXPECT_EQ(state.buffer.source[4], 0);  // taken into service
      EXPECT_EQ(run.arrivalInterval[1].value(), stored(0.05L));  // not reduced by the time passed
    }
  }
}

// Source 1 is chosen at the event, but the request taken is source 2's: the
// wait goes to source 2, the statistics step to source 1.
TEST_F(RealizationTest, CompletionRecomputesTheChosenSourceNotTheTakenOne) {
  presetMidRealization();
  bool accepted;
  putRequest(2, 0.1L, accepted, state.buffer);
  run.arrivalInterval[1] = 0.2L;
  run.arrivalInterval[2] = 0.3L;
  run.arrivalInterval[3] = 0.4L;
  state.arrivals[1] = 4;
  state.refusals[1] = 1;
  state.waitSum[1] = 0.2L;
  state.waitSqSum[1] = 0.02L;
  state.arrivals[2] = 2;
  state.P[2] = 0.875L;
  state.relErrP[2] = 0.625L;
  state.relErrM[2] = 0.375L;

  runEvent(abortFlag, run, state);

  EXPECT_EQ(run.k, 1);
  EXPECT_NEAR(state.modelTime.value(), 0.35, 1e-12);
  EXPECT_NEAR(state.waitSum[2].value(), 0.25, 1e-12);
  EXPECT_NEAR(state.waitSqSum[2].value(), 0.0625, 1e-12);
  EXPECT_EQ(state.P[2].value(), 0.875);
  EXPECT_EQ(state.relErrP[2].value(), 0.625);
  EXPECT_EQ(state.relErrM[2].value(), 0.375);
  EXPECT_EQ(state.P[1].value(), 0.25);
  EXPECT_NEAR(state.M[1].value(), 0.05, 1e-12);
  // relErrP = 1.7 × √((1 − 0.25) / (0.25 × 4)); relErrM = 1.7 × v / (M √n)
  // with the variance v = 0.02/4 − 0.05² = 0.0025 itself (its root would give 0.85).
  EXPECT_NEAR(state.relErrP[1].value(), 1.7 * std::sqrt(0.75), 1e-11);
  EXPECT_NEAR(state.relErrM[1].value(), 1.7 * 0.0025 / (0.05 * 2.0), 1e-11);
}

TEST_F(RealizationTest, FifthWaitingRequestIsRefused) {
  presetMidRealization();
  bool accepted;
  for (std::int16_t s : {1, 3, 1, 3}) putRequest(s, 0.1L, accepted, state.buffer);
  const WaitBuffer before = state.buffer;
  run.arrivalInterval[1] = 0.3L;
  run.arrivalInterval[2] = 0.01L;
  run.arrivalInterval[3] = 0.3L;
  state.arrivals[2] = 6;
  state.refusals[2] = 2;
  runEvent(abortFlag, run, state);
  EXPECT_EQ(state.arrivals[2], 7);
  EXPECT_EQ(state.refusals[2], 3);
  EXPECT_EQ(std::memcmp(&before, &state.buffer, sizeof before), 0);
}

// The guards of the statistics step, one row per case.
TEST(RealizationStatisticsTest, GuardedDivisions) {
  struct Row {
    const char* name;
    int n, r;
    double waitSum, waitSqSum;
    double P, M, relErrP, relErrM;  // expected; relErrM 0.7 = the value it had
  };
  const double c = stored(1.7L);
  const Row rows[] = {
      {"no arrivals: P and M 0, relErrM kept, relErrP 10", 0, 0, 0.0, 0.0, 0.0, 0.0, 10.0, 0.7},
      {"no wait yet: M 0 gives relErrM 10", 3, 0, 0.0, 0.0, 0.0, 0.0, 10.0, 10.0},
      {"refusals and waits", 8, 2, 0.4, 0.05, 0.25, 0.05, c * std::sqrt(0.75 / 2.0),
       c * std::fabs(0.05 / 8 - 0.0025) / (0.05 * std::sqrt(8.0))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SimState state;
    state = SimState{};
    resetStatistics(state);
    state.arrivals[2] = row.n;
    state.refusals[2] = row.r;
    state.waitSum[2] = row.waitSum;
    state.waitSqSum[2] = row.waitSqSum;
    state.P[2] = 0.9L;
    state.M[2] = 0.9L;
    state.relErrM[2] = 0.7L;
    state.relErrP[2] = 0.7L;
    updateStatistics(2, state);
    EXPECT_NEAR(state.P[2].value(), row.P, 1e-12);
    EXPECT_NEAR(state.M[2].value(), row.M, 1e-12);
    EXPECT_NEAR(state.relErrP[2].value(), row.relErrP, 1e-11);
    EXPECT_NEAR(state.relErrM[2].value(), row.relErrM, 1e-11);
  }
}

// The step as the loop runs it, quantities formed in double where their
// error bound decides the stored real, against the step written out in
// extended precision: the same bits for every output, over states of every
// size, with counts past 2^32, no refusals or no waits, and sums whose
// variance term cancels almost to nothing.
TEST(RealizationStatisticsTest, FastStepStoresWhatTheExtendedStepStores) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int cancelling = 0;
  for (int i = 0; i < 400000; ++i) {
    SimState fast;
    fast = SimState{};
    resetStatistics(fast);
    const int shape = i % 4;
    const std::int64_t n = shape == 0 ? static_cast<std::int64_t>(random() % 50)
                                      : static_cast<std::int64_t>(random() >> (shape == 1 ? 30 : 40));
    fast.arrivals[1] = n;
    fast.refusals[1] = n == 0 || random() % 5 == 0 ? 0 : static_cast<std::int64_t>(random() % (n + 1));
    const double meanWait = std::ldexp(unit(random), -static_cast<int>(random() % 20));
    fast.waitSum[1] = random() % 7 == 0 ? 0.0 : meanWait * static_cast<double>(n);
    // Q / n close to (S / n)^2 when every wait was about the same.
    const double spread = i % 3 == 0 ? std::ldexp(unit(random), -30) : unit(random);
    fast.waitSqSum[1] = fast.waitSum[1].value() * meanWait * (1.0 + spread);
    if (spread < 1e-6) ++cancelling;
    fast.relErrM[1] = 0.7L;
    SimState exact = fast;
    updateStatistics(1, fast);
    updateStatisticsInExtended(1, exact);
    SCOPED_TRACE(::testing::Message() << "n " << n << " r " << fast.refusals[1] << " S " << fast.waitSum[1].value()
                                      << " Q " << fast.waitSqSum[1].value());
    ASSERT_EQ(fast.P[1].value(), exact.P[1].value());
    ASSERT_EQ(fast.M[1].value(), exact.M[1].value());
    ASSERT_EQ(fast.relErrP[1].value(), exact.relErrP[1].value());
    ASSERT_EQ(fast.relErrM[1].value(), exact.relErrM[1].value());
  }
  EXPECT_GT(cancelling, 1000);
}

TEST(RealizationStoppingRuleTest, AllSixStrictlyBelowOneTenth) {
  SimState state;
  state = SimState{};
  for (int k = 1; k <= 3; ++k) state.relErrP[k] = state.relErrM[k] = 0.0999L;
  EXPECT_TRUE(stoppingRuleMet(state));
  for (int k = 1; k <= 3; ++k) {
    for (OneBased<Real, 3>* measure : {&state.relErrP, &state.relErrM}) {
      SCOPED_TRACE(::testing::Message() << "source " << k << (measure == &state.relErrP ? " P" : " M"));
      (*measure)[k] = 0.1L;
      EXPECT_FALSE(stoppingRuleMet(state));
      (*measure)[k] = 0.0999L;
    }
  }
}

// Values left from the previous realization all meet the rule, yet the first
// event recomputes a source without refusals, whose relErrP becomes 10.
TEST_F(RealizationTest, FirstEventNeverMeetsTheStoppingRule) {
  for (int k = 1; k <= 3; ++k) state.relErrP[k] = state.relErrM[k] = 0.05L;
  ASSERT_TRUE(stoppingRuleMet(state));
  startRealization(abortFlag, 20.0L, run, state);
  runEvent(abortFlag, run, state);
  EXPECT_FALSE(run.done);
  EXPECT_EQ(state.relErrP[run.k].value(), 10.0);
}

// A completion recomputes source 1 to values below 0.1; whether the
// realization ends then depends on the values sources 2 and 3 carry over.
TEST_F(RealizationTest, CarriedOverStatisticsTakePartInTheStoppingRule) {
  struct Row {
    double carried;
    bool done;
  };
  for (const Row row : {Row{0.05, true}, Row{0.1, false}, Row{0.5, false}}) {
    SCOPED_TRACE(row.carried);
    presetMidRealization();
    run.done = false;
    run.arrivalInterval[1] = 0.2L;
    run.arrivalInterval[2] = 0.3L;
    run.arrivalInterval[3] = 0.4L;
    state.arrivals[1] = 1000;
    state.refusals[1] = 500;  // relErrP = 1.7 √(0.5 / 500) ≈ 0.054
    state.waitSum[1] = 100.0L;
    state.waitSqSum[1] = 10.0L;  // variance 0, relErrM 0
    for (int s = 2; s <= 3; ++s) state.relErrP[s] = state.relErrM[s] = row.carried;
    runEvent(abortFlag, run, state);
    EXPECT_LT(state.relErrP[1].value(), 0.1);
    EXPECT_LT(state.relErrM[1].value(), 0.1);
    EXPECT_EQ(run.done, row.done);
    EXPECT_FALSE(abortFlag);
  }
}

// After every event each panel holds exactly one point per 4 arrivals of its
// source, the last one in column 20 + points.
TEST_F(RealizationTest, PointsAppearAtEveryFourthArrival) {
  startRealization(abortFlag, 20.0L, run, state);
  for (int event = 1; event <= 400; ++event) {
    runEvent(abortFlag, run, state);
    for (int s = 1; s <= 3; ++s) {
      ASSERT_EQ(state.display.pointCount[s], state.arrivals[s] / 4) << "event " << event << ", source " << s;
    }
  }
  for (int s = 1; s <= 3; ++s) {
    ASSERT_GT(state.display.pointCount[s], 10);
    const int column = 20 + state.display.pointCount[s];
    const int pointColor = 10 + s;
    EXPECT_EQ(countColor(column, 150 * s - 130, column, 150 * s - 1, pointColor), 1) << "source " << s;
    EXPECT_EQ(countColor(column + 1, 150 * s - 130, column + 1, 150 * s - 1, pointColor), 0) << "source " << s;
  }
}

// 5 × arrivals and 20 × plotMark are 32-bit products of the count's low
// word: once 5 × arrivals passes 2^31 it wraps negative, and the point that
// 64-bit arithmetic would draw is not drawn; a count past 2^32 paces as its
// low word does. The count itself goes on past both.
TEST_F(RealizationTest, PlotPacingProductsAre32Bit) {
  struct Row {
    std::int64_t arrivalsBefore;
    std::int32_t plotMark;
    bool point;
  };
  const Row rows[] = {
      {11, 3, true},
      {10, 3, false},
      {429496729, 107374182, false},
      {(std::int64_t{1} << 31) - 1, 1, false},  // low word 2^31: 5 × it reads as -2^31
      {(std::int64_t{1} << 32) + 11, 3, true},  // low word 12
      {(std::int64_t{1} << 32) + 10, 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arrivalsBefore);
    presetMidRealization();
    state.display.pointCount[1] = 0;
    state.arrivals[1] = row.arrivalsBefore;
    run.plotMark[1] = row.plotMark;
    run.arrivalInterval[1] = 0.01L;
    run.arrivalInterval[2] = 0.3L;
    run.arrivalInterval[3] = 0.3L;
    runEvent(abortFlag, run, state);
    EXPECT_EQ(state.arrivals[1], row.arrivalsBefore + 1);
    EXPECT_EQ(state.display.pointCount[1], row.point ? 1 : 0);
    EXPECT_EQ(run.plotMark[1], row.plotMark + (row.point ? 1 : 0));
  }
}

// A realization that has counted close to 2^31 arrivals and refusals of
// every source goes on past that count: the statistics step sees the true
// counts (a 32-bit count would turn negative and its square root fatal),
// and P and relErrP are those of the counts reached.
TEST_F(RealizationTest, CountsGoOnPastTwoToTheThirtyOne) {
  const std::int64_t nearLimit = (std::int64_t{1} << 31) - 2;
  for (int s = 1; s <= 3; ++s) {
    state.arrivals[s] = nearLimit;
    state.refusals[s] = nearLimit - 2;
  }
  backend.pressKey(kKeyEsc, 40);
  runRealization(abortFlag, 20.0L, lastRealization, state);
  EXPECT_TRUE(abortFlag);
  EXPECT_EQ(backend.pollCount(), 40u);
  // The first 15 events from seed 0 give 3, 3 and 9 arrivals (hand-traced start).
  for (int s = 1; s <= 3; ++s) {
    SCOPED_TRACE(::testing::Message() << "source " << s);
    EXPECT_GT(state.arrivals[s], std::int64_t{1} << 31);
    EXPECT_LE(state.refusals[s], state.arrivals[s]);
    const Extended n = static_cast<Extended>(state.arrivals[s]);
    const Extended r = static_cast<Extended>(state.refusals[s]);
    updateStatistics(static_cast<std::int16_t>(s), state);
    EXPECT_EQ(state.P[s].value(), stored(r / n));
    const Extended P = state.P[s].value();
    EXPECT_EQ(state.relErrP[s].value(), stored(sqrtl((1.0L - P) / (P * n)) * Extended(Real(1.7L))));
    EXPECT_GT(state.relErrP[s].value(), 0.0);
    EXPECT_GE(state.M[s].value(), 0.0);
  }
  EXPECT_GT(state.refusals[3], std::int64_t{1} << 31);
}

// The first realization of a sweep: the generator is seeded and the first
// request placed before the screen waits at its start prompt, so the time
// the user takes to press Enter changes nothing.
TEST_F(RealizationTest, SeedAndFirstRequestComeBeforeTheStartPrompt) {
  RecordingBackend waiting;
  waiting.setTimeOfDay({0, 0, 0, 0});
  int requestsAtPrompt = -1;
  waiting.onReadKey = [&] {
    if (requestsAtPrompt < 0) requestsAtPrompt = state.arrivals[1] + state.arrivals[2] + state.arrivals[3];
    waiting.setTimeOfDay({9, 59, 59, 99});
  };
  waiting.pressKey(kKeyEnter);
  waiting.pressKey(kKeyEsc, 15);
  setBackend(&waiting);
  state.display.awaitStart = 1;
  runRealization(abortFlag, 20.0L, lastRealization, state);
  setBackend(&backend);
  EXPECT_EQ(requestsAtPrompt, 1);
  EXPECT_EQ(state.display.awaitStart, 0);
  // The first 15 events as traced from seed 0 (see the hand-traced start).
  EXPECT_EQ(state.arrivals[1], 3);
  EXPECT_EQ(state.arrivals[2], 3);
  EXPECT_EQ(state.arrivals[3], 9);
}

// What the top band shows: the early-exit message in red, nothing else.
void expectEarlyExitBand() {
  const std::string message = toCp866("Досрочный выход: моделирование не завершено !");
  EXPECT_TRUE(textPixelsMatch(150, 3, message, 4, 0));
  EXPECT_EQ(countColor(0, 0, 639, 19, 4), countColor(150, 3, 150 + 8 * 45 - 1, 10, 4));
  EXPECT_EQ(countColor(0, 0, 639, 19, 15), 0);
}

// Esc read at the fifth poll: that event still runs, the loop ends there,
// the question is skipped, the early-exit message and tone follow, no log.
TEST_F(RealizationTest, EscEndsTheRealizationAtTheEndOfItsEvent) {
  backend.pressKey(kKeyEsc, 5);
  runRealization(abortFlag, 20.0L, lastRealization, state);
  EXPECT_TRUE(abortFlag);
  EXPECT_EQ(backend.pollCount(), 5u);
  EXPECT_EQ(backend.tones(), (std::vector<Tone>{{500, 2000}}));
  expectEarlyExitBand();
  EXPECT_FALSE(ScratchDirectory::exists("fileout.dat"));

  // The same five events by steps reach the same state: the fifth counted.
  SimState again;
  again = SimState{};
  setSourceRates(100.0L, 101.0L, 92.0L, again);
  again.display.awaitStart = 0;
  resetStatistics(again);
  RealizationRun steps{};
  bool flag = false;
  startRealization(flag, 20.0L, steps, again);
  for (int i = 0; i < 5; ++i) runEvent(flag, steps, again);
  EXPECT_EQ(std::memcmp(&again.arrivals, &state.arrivals, sizeof again.arrivals), 0);
  EXPECT_EQ(again.modelTime.value(), state.modelTime.value());
}

TEST_F(RealizationTest, SecondCodeOfAnExtendedKeyIsReadAtTheNextEvent) {
  struct Row {
    const char* name;
    std::uint8_t second;
    std::uint64_t expectedPolls;
  };
  for (const Row row : {Row{"scan code 27 stops as Esc does", 27, 4}, Row{"an arrow goes on", kScanUp, 10}}) {
    SCOPED_TRACE(row.name);
    HeadlessBackend keys;
    keys.setTimeOfDay({0, 0, 0, 0});
    setBackend(&keys);
    keys.pressKey(kKeyExtended, 3);
    keys.pressKey(row.second, 3);
    keys.pressKey(kKeyEsc, 10);
    resetStatistics(state);
    runRealization(abortFlag, 20.0L, lastRealization, state);
    EXPECT_TRUE(abortFlag);
    EXPECT_EQ(keys.pollCount(), row.expectedPolls);
    setBackend(&backend);
  }
}

// A whole realization at the default rates and device rate 20, against the
// plain double model of the same algorithm: the same 613 events, the same
// counts, P equal to the last refusals / arrivals, M and the measures to
// within the difference of the two precisions. The counts were also traced
// separately from the generator's formula.
TEST_F(RealizationTest, WholeRealizationAgreesWithThePlainModel) {
  // The answer to "go on?", typed only after the loop has ended (a key typed
  // earlier would be taken by the loop's poll).
  backend.pressKey(kKeyEnter, 1'000'000);
  runRealization(abortFlag, 20.0L, lastRealization, state);
  EXPECT_FALSE(abortFlag);

  PlainRealization plain;
  plain.sourceRate[1] = 100, plain.sourceRate[2] = 101, plain.sourceRate[3] = 92;
  plain.deviceRate = 20;
  plain.start(0);
  std::uint64_t events = 1;
  while (!plain.event()) ++events;
  EXPECT_EQ(events, 613u);
  EXPECT_EQ(backend.pollCount(), events);

  const int arrivals[] = {181, 155, 147};
  const int refusals[] = {139, 110, 102};
  // P as last computed, from refusals / arrivals at that moment.
  const int lastRefusals[] = {139, 106, 102};
  const int lastArrivals[] = {181, 150, 147};
  for (int s = 1; s <= 3; ++s) {
    SCOPED_TRACE(::testing::Message() << "source " << s);
    EXPECT_EQ(state.arrivals[s], arrivals[s - 1]);
    EXPECT_EQ(state.refusals[s], refusals[s - 1]);
    EXPECT_EQ(state.arrivals[s], plain.arrivals[s]);
    EXPECT_EQ(state.refusals[s], plain.refusals[s]);
    EXPECT_LE(state.refusals[s], state.arrivals[s]);
    EXPECT_EQ(state.P[s].value(), stored(Extended(lastRefusals[s - 1]) / lastArrivals[s - 1]));
    EXPECT_NEAR(state.P[s].value(), plain.P[s], 1e-11);
    EXPECT_NEAR(state.M[s].value(), plain.M[s], 1e-9 * plain.M[s]);
    EXPECT_NEAR(state.relErrP[s].value(), plain.relErrP[s], 1e-9);
    EXPECT_NEAR(state.relErrM[s].value(), plain.relErrM[s], 1e-9);
    EXPECT_LT(state.relErrP[s].value(), 0.1);
    EXPECT_LT(state.relErrM[s].value(), 0.1);
  }
  // Closed by the question (not the last realization: no tone), then logged.
  EXPECT_TRUE(textPixelsMatch(175, 3, toCp866("Одна реализация завершена. Продолжать ?"), 15, 0));
  EXPECT_TRUE(backend.tones().empty());
  const std::string log = ScratchDirectory::read("fileout.dat");
  EXPECT_EQ(log.size(), 6u * 54u);
  // P[1] = 139/181 as stored in 40 bits is 0.76795580110501759918...
  EXPECT_EQ(log.substr(0, 23), " 7.67955801105018E-0001");
}

TEST_F(RealizationTest, DeclinedQuestionEndsWithTheEarlyExitAndNoLog) {
  backend.pressKey('N', 1'000'000);
  runRealization(abortFlag, 20.0L, lastRealization, state);
  EXPECT_TRUE(abortFlag);
  EXPECT_EQ(backend.pollCount(), 613u);
  EXPECT_EQ(backend.tones(), (std::vector<Tone>{{500, 2000}}));
  expectEarlyExitBand();
  EXPECT_FALSE(ScratchDirectory::exists("fileout.dat"));
}

// A rate of 0 gives no interval: the realization ends at once as stopped,
// without drawing its screen or waiting at the start prompt.
TEST_F(RealizationTest, ZeroRateEndsAtOnceWithTheAbortFlag) {
  struct Row {
    const char* name;
    double rates[3];
    double deviceRate;
  };
  const Row rows[] = {
      {"source 1", {0, 101, 92}, 20},
      {"source 2", {100, 0, 92}, 20},
      {"source 3", {100, 101, 0}, 20},
      {"device", {100, 101, 92}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeadlessBackend quiet;
    setBackend(&quiet);
    resetScreen();
    setSourceRates(row.rates[0], row.rates[1], row.rates[2], state);  // arms the start prompt
    resetStatistics(state);
    abortFlag = false;
    runRealization(abortFlag, row.deviceRate, lastRealization, state);  // would throw on a key read
    EXPECT_TRUE(abortFlag);
    EXPECT_EQ(quiet.pollCount(), 0u);
    EXPECT_EQ(state.arrivals[1] + state.arrivals[2] + state.arrivals[3], 0);
    EXPECT_EQ(quiet.tones(), (std::vector<Tone>{{500, 2000}}));
    expectEarlyExitBand();
    EXPECT_FALSE(ScratchDirectory::exists("fileout.dat"));
    setBackend(&backend);
  }
}

}  // namespace
