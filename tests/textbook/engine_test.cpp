// The textbook engine: the events of a scripted run (idle device, buffer
// order, refusals, ties, the waiting integral with requests still waiting),
// the models it accepts, and its estimates against a closed form.
#include "textbook/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

// Sources 1, 1, 1 of one phase, service time 1, two places.
TextbookRun scriptedRun(QueueOrder order) {
  TextbookRun run;
  startTextbookRun(TextbookModel{{{1.0, 1.0, 1.0}}, 1.0, 1, 2, order}, 1, run);
  return run;
}

// The next event is an arrival of source k at `time` (k = 0: none is pending,
// so the next event is the service end).
void eventAt(TextbookRun& run, int k, double time) {
  for (int s = 1; s <= 3; ++s) run.nextArrival[s] = s == k ? time : kNoTime;
  runTextbookEvent(run);
}

// 0.1: source 1 finds the device idle and is served at once (until 1.1);
// 0.2, 0.3: sources 2 and 3 wait; 0.4: source 1 finds both places taken.
// 1.1: the device takes the last (lifo) or first (fifo) waiting request.
// 2.1: a service end and an arrival of source 1 at the same time: the
// service end comes first, so the arrival waits in a free place; it is
// served at 3.1, the device goes idle at 4.1, and source 2's request at 5.0
// is served at once.
TEST(TextbookEngineTest, ScriptedEventsInBothOrders) {
  const struct {
    QueueOrder order;
    int takenAt1_1;
    double wait2, wait3;  // the waiting integrals of sources 2 and 3 at the end
  } rows[] = {{QueueOrder::lifo, 3, 1.9, 0.8}, {QueueOrder::fifo, 2, 0.9, 1.8}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.order == QueueOrder::lifo ? "lifo" : "fifo");
    TextbookRun run = scriptedRun(row.order);
    eventAt(run, 1, 0.1);
    EXPECT_EQ(run.waitingCount, 0);
    EXPECT_DOUBLE_EQ(run.serviceEnd, 1.1);
    eventAt(run, 2, 0.2);
    eventAt(run, 3, 0.3);
    eventAt(run, 1, 0.4);
    EXPECT_EQ(run.totals[1].arrivals, 2);
    EXPECT_EQ(run.totals[1].refusals, 1);
    EXPECT_EQ(run.waitingCount, 2);

    eventAt(run, 0, 0);
    EXPECT_EQ(run.arrivedSource, 0);
    EXPECT_DOUBLE_EQ(run.now, 1.1);
    EXPECT_EQ(run.waiting[row.takenAt1_1], 0.0);
    EXPECT_EQ(run.waiting[5 - row.takenAt1_1], 1.0);
    // The request still waiting counts with the time it has waited so far.
    EXPECT_NEAR(run.totals[2].waiting, 0.9, 1e-12);
    EXPECT_NEAR(run.totals[3].waiting, 0.8, 1e-12);

    eventAt(run, 1, 2.1);
    EXPECT_EQ(run.arrivedSource, 0);  // the service end went first
    EXPECT_EQ(run.waitingCount, 0);
    runTextbookEvent(run);            // then the arrival, still pending at 2.1
    EXPECT_EQ(run.arrivedSource, 1);
    EXPECT_EQ(run.waitingCount, 1);
    EXPECT_EQ(run.totals[1].refusals, 1);

    eventAt(run, 0, 0);  // 3.1: source 1's request after 1.0 in the buffer
    eventAt(run, 0, 0);  // 4.1: nothing waits
    EXPECT_EQ(run.serviceEnd, kNoTime);
    eventAt(run, 2, 5.0);
    EXPECT_EQ(run.waitingCount, 0);
    EXPECT_DOUBLE_EQ(run.serviceEnd, 6.0);

    EXPECT_EQ(run.events, 10u);
    EXPECT_EQ(run.renewals, 2);  // the buffer emptied at 2.1 and at 3.1
    EXPECT_EQ(run.totals[1].arrivals, 3);
    EXPECT_EQ(run.totals[2].arrivals, 2);
    EXPECT_EQ(run.totals[3].arrivals, 1);
    EXPECT_NEAR(runningMeanWait(run, 1), 1.0 / 3, 1e-12);
    EXPECT_NEAR(runningMeanWait(run, 2), row.wait2 / 2, 1e-12);
    EXPECT_NEAR(runningMeanWait(run, 3), row.wait3, 1e-12);
    EXPECT_NEAR(runningRefusalShare(run, 1), 1.0 / 3, 1e-15);
    EXPECT_EQ(runningRefusalShare(run, 2), 0.0);
  }
}

// A fifo buffer that fills and empties over and over wraps around its ring
// and still serves in arrival order, as a plain queue beside it does.
TEST(TextbookEngineTest, FifoRingKeepsArrivalOrderAcrossTheWrap) {
  TextbookRun run = scriptedRun(QueueOrder::fifo);
  std::deque<int> queue;
  eventAt(run, 1, 0.0);  // in service until 1
  int next = 0;
  const auto arrive = [&] {
    const int k = 1 + next++ % 3;
    eventAt(run, k, run.now + 0.01);
    queue.push_back(k);
  };
  arrive();
  arrive();
  for (int round = 0; round < 7; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const OneBased<double, 3> before = run.waiting;
    eventAt(run, 0, 0);  // the device takes the oldest
    ASSERT_EQ(run.arrivedSource, 0);
    const int taken = queue.front();
    queue.pop_front();
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(run.waiting[k], before[k] - (k == taken ? 1 : 0)) << "source " << k;
    arrive();
  }
}

TEST(TextbookEngineTest, UsableModels) {
  const auto model = [](double r1, double r2, double r3, double mu, int shape, int capacity) {
    return TextbookModel{{{r1, r2, r3}}, mu, shape, capacity, QueueOrder::lifo};
  };
  EXPECT_TRUE(textbookModelUsable(model(100, 101, 92, 20, 3, 4)));
  EXPECT_TRUE(textbookModelUsable(model(0, 5, 0, 20, 1, 1)));  // sources off
  EXPECT_TRUE(textbookModelUsable(model(1, 1, 1, 1, kTextbookMaxShape, kTextbookMaxCapacity)));
  EXPECT_FALSE(textbookModelUsable(model(0, 0, 0, 20, 3, 4)));
  EXPECT_FALSE(textbookModelUsable(model(1, -1, 1, 20, 3, 4)));
  EXPECT_FALSE(textbookModelUsable(model(1, NAN, 1, 20, 3, 4)));
  EXPECT_FALSE(textbookModelUsable(model(1, 1, 1, 0, 3, 4)));
  EXPECT_FALSE(textbookModelUsable(model(1, 1, 1, INFINITY, 3, 4)));
  EXPECT_FALSE(textbookModelUsable(model(1, 1, 1, 20, 0, 4)));
  EXPECT_FALSE(textbookModelUsable(model(1, 1, 1, 20, kTextbookMaxShape + 1, 4)));
  EXPECT_FALSE(textbookModelUsable(model(1, 1, 1, 20, 3, 0)));
  EXPECT_FALSE(textbookModelUsable(model(1, 1, 1, 20, 3, kTextbookMaxCapacity + 1)));
}

// Runs until every relative half-width is below `precision`.
EstimatesBySource runToPrecision(const TextbookModel& model, std::uint64_t seed, double precision) {
  TextbookRun run;
  startTextbookRun(model, seed, run);
  EstimatesBySource estimates{};
  while (run.events < 200'000'000) {  // a hang guard only
    runTextbookEvent(run);
    if (run.batchClosed && textbookEstimates(run, estimates) && precisionReached(estimates, precision)) break;
  }
  return estimates;
}

// One waiting place and Poisson sources (shape 1), whose sum is Poisson of
// rate L. Every service starts with the buffer empty (the device takes its
// only request, or an arrival finds it idle), so with a = L / mu a service
// sees N ~ Poisson(a) arrivals, keeps min(N, 1) of them and refuses the
// rest; an idle period, after a service with no arrival (e^-a), adds the one
// arrival that ends it. Per service: arrivals a + e^-a, refusals
// a - 1 + e^-a, and the one request that waits does so from its arrival to
// the service end, in all E[(1/mu - T1)+] = (a - 1 + e^-a) / L. So every
// source has P = (a - 1 + e^-a) / (a + e^-a) and M = P / L.
TEST(TextbookEngineTest, OnePlacePoissonSourcesMatchTheirClosedForm) {
  for (const double a : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE(::testing::Message() << "a = " << a);
    const double mu = 10, total = a * mu;
    const TextbookModel model{{{total / 6, total / 3, total / 2}}, mu, 1, 1, QueueOrder::lifo};
    const EstimatesBySource e = runToPrecision(model, 2024, 0.02);
    const double P = (a - 1 + std::exp(-a)) / (a + std::exp(-a));
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE(::testing::Message() << "source " << k);
      // Twice the 95% half-width: a fault of a few percent shows, chance does not.
      EXPECT_NEAR(e[k].P, P, 2 * e[k].halfWidthP);
      EXPECT_NEAR(e[k].M, P / total, 2 * e[k].halfWidthM);
      EXPECT_LT(e[k].relErrP, 0.02);
    }
  }
}

// A source that is on but far slower than the others (phase rate 0.001:
// one request in some 3000 time units, beside some 60 events per unit) has
// sent nothing when the fast sources' intervals are long since narrow: it
// keeps the rule unmet, with measures 10, instead of passing as 0 ± 0.
TEST(TextbookEngineTest, ASlowSourceWithoutRequestsKeepsTheRuleUnmet) {
  const TextbookModel model{{{100.0, 0.001, 92.0}}, 50, 3, 4, QueueOrder::lifo};
  TextbookRun run;
  startTextbookRun(model, 1, run);
  EstimatesBySource estimates{};
  bool formed = false;
  while (run.events < 400'000) {
    runTextbookEvent(run);
    if (run.batchClosed && textbookEstimates(run, estimates)) {
      formed = true;
      EXPECT_FALSE(precisionReached(estimates, 0.1)) << "after " << run.events << " events";
    }
  }
  ASSERT_TRUE(formed);
  EXPECT_LT(run.totals[2].arrivals, kMinBatches);  // too few to reach every batch
  EXPECT_EQ(estimates[2].relErrP, kUnformedRelErr);
  EXPECT_EQ(estimates[2].relErrM, kUnformedRelErr);
  EXPECT_LT(estimates[1].relErrP, 0.1);  // the others are precise all the same
  EXPECT_LT(estimates[3].relErrP, 0.1);
}

}  // namespace
