// The exact solution of the textbook model: against the M/D/1/K queue
// derived on another road, invariants that any correct solution keeps,
// the reference figures at the default sources, a plain discrete-event
// simulation, and parameters it must refuse.
#include "theory/exact_solution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <vector>

namespace {

bool closeTo(double actual, double expected, double relative) {
  return std::fabs(actual - expected) <= relative * std::fabs(expected) + 1e-300;
}

TextbookModel poissonModel(double r1, double r2, double r3, double deviceRate, int capacity, QueueOrder order) {
  return TextbookModel{{{r1, r2, r3}}, deviceRate, 1, capacity, order};
}

// ---------------------------------------------------------------------------
// M/D/1/K from the moments requests leave, with time averages from the
// arrivals' view. Poisson arrivals at rate lambda, service D = 1/mu, K
// places, so at most K + 1 requests in the system. A departing request
// leaves j = 0..K behind; the next service starts with max(j, 1) present
// and A ~ Poisson(lambda D) arrivals during it, so the next departure
// leaves min(max(j, 1) + A, K + 1) - 1. With d the stationary vector of
// that chain, rho = lambda D and p the time-average distribution of the
// number present: arrivals see p (Poisson arrivals see time averages);
// every accepted arrival that sees j < K + 1 is matched by a departure
// leaving j, so lambda p_j = (departure rate) d_j, and the departure rate
// is the busy share over D: (1 - p_0) / D. Solving the two gives
//   p_j = d_j / (d_0 + rho), j <= K,    p_(K+1) = 1 - 1 / (d_0 + rho),
// the refusal probability is p_(K+1), the mean number waiting
// sum (j - 1) p_j, and the mean wait per arrival that over lambda.
struct QueueFigures {
  double refused;
  double waiting;  // time-average number waiting
  double busy;
};

QueueFigures solveMD1K(double lambda, double mu, int places) {
  const int n = places + 1;  // j = 0..places
  const long double a = lambda / mu;
  std::vector<long double> arrivals(n + 1);  // P(A = i), the last one P(A >= n)
  long double term = std::exp(-a), below = 0.0L;
  for (int i = 0; i < n; ++i) {
    arrivals[i] = term;
    below += term;
    term *= a / (i + 1);
  }
  arrivals[n] = 1.0L - below;
  // (transposed chain - identity) d = 0, with the last equation replaced by sum d = 1.
  std::vector<std::vector<long double>> m(n, std::vector<long double>(n + 1, 0.0L));
  for (int j = 0; j < n; ++j) {
    const int present = std::max(j, 1);
    for (int i = 0; i <= n; ++i) {
      const int next = std::min(present + i, places + 1) - 1;
      m[next][j] += arrivals[i];
    }
    m[j][j] -= 1.0L;
  }
  for (int j = 0; j < n; ++j) m[n - 1][j] = 1.0L;
  m[n - 1][n] = 1.0L;
  for (int c = 0; c < n; ++c) {  // Gauss-Jordan with partial pivoting
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
    std::swap(m[c], m[pivot]);
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const long double f = m[r][c] / m[c][c];
      for (int k = c; k <= n; ++k) m[r][k] -= f * m[c][k];
    }
  }
  std::vector<long double> d(n);
  for (int j = 0; j < n; ++j) d[j] = m[j][n] / m[j][j];
  const long double norm = d[0] + a;
  long double waiting = 0.0L;
  for (int j = 2; j < n; ++j) waiting += (j - 1) * d[j] / norm;
  const long double full = 1.0L - 1.0L / norm;
  waiting += places * full;
  return {static_cast<double>(full), static_cast<double>(waiting), static_cast<double>(1.0L - d[0] / norm)};
}

TEST(ExactSolution, OnePoissonSourceIsTheMD1KQueue) {
  const struct {
    int source;
    double lambda, mu;
    int places;
  } kCases[] = {
      {1, 1.0, 2.0, 1},   // one place, light load
      {2, 2.0, 2.0, 4},   // load exactly 1
      {3, 3.0, 1.0, 4},   // overload: most requests refused
      {1, 5.0, 10.0, 3},  // the other sources off around it
      {2, 0.8, 1.0, 8},   // many places
      {1, 5.0, 5.5, 64},  // the most places, near full load
      {3, 3.0, 2.0, 30},  // overload with 30 places
  };
  for (const auto& c : kCases) {
    for (QueueOrder order : {QueueOrder::lifo, QueueOrder::fifo}) {
      SCOPED_TRACE(testing::Message() << "source " << c.source << " lambda " << c.lambda << " mu " << c.mu << " places "
                                      << c.places << (order == QueueOrder::lifo ? " lifo" : " fifo"));
      TextbookModel model = poissonModel(0, 0, 0, c.mu, c.places, order);
      model.sourceRate[c.source] = c.lambda;
      ExactSolution s;
      solveTextbookModel(model, s);
      ASSERT_TRUE(s.solved) << s.reason;
      const QueueFigures q = solveMD1K(c.lambda, c.mu, c.places);
      EXPECT_TRUE(closeTo(s.P[c.source], q.refused, 1e-10)) << s.P[c.source] << " vs " << q.refused;
      EXPECT_TRUE(closeTo(s.L[c.source], q.waiting, 1e-10)) << s.L[c.source] << " vs " << q.waiting;
      EXPECT_TRUE(closeTo(s.M[c.source], q.waiting / c.lambda, 1e-10));
      EXPECT_TRUE(closeTo(s.busy, q.busy, 1e-10)) << s.busy << " vs " << q.busy;
      for (int k = 1; k <= 3; ++k) {
        if (k == c.source) continue;
        EXPECT_EQ(s.P[k], 0.0);
        EXPECT_EQ(s.M[k], 0.0);
        EXPECT_EQ(s.L[k], 0.0);
      }
    }
  }
}

// Three Poisson sources merge into one; every waiting request is from
// source k with chance lambda_k / sum, whatever the order of service.
TEST(ExactSolution, ThreePoissonSourcesShareOneMD1KQueue) {
  const double rates[3] = {2.0, 3.0, 5.0};
  for (int places : {4, 40}) {
    for (QueueOrder order : {QueueOrder::lifo, QueueOrder::fifo}) {
      SCOPED_TRACE(testing::Message() << places << " places, " << (order == QueueOrder::lifo ? "lifo" : "fifo"));
      const QueueFigures q = solveMD1K(10.0, 8.0, places);
      ExactSolution s;
      solveTextbookModel(poissonModel(rates[0], rates[1], rates[2], 8.0, places, order), s);
      ASSERT_TRUE(s.solved) << s.reason;
      for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(closeTo(s.P[k], q.refused, 1e-10)) << k;
        EXPECT_TRUE(closeTo(s.L[k], q.waiting * rates[k - 1] / 10.0, 1e-10)) << k;
        EXPECT_TRUE(closeTo(s.M[k], q.waiting / 10.0, 1e-10)) << k;
      }
      EXPECT_TRUE(closeTo(s.refusal, q.refused, 1e-10));
    }
  }
}

// ---------------------------------------------------------------------------
// Facts any correct solution keeps, over parameters that reach every path:
//  - flow: the device serves what is accepted, mu P(busy) = sum (rate/shape)(1 - P);
//  - phases: rate_k times the time share of source k's last phase is its
//    arrival rate rate_k / shape (cycle length, idle time and service
//    transient together);
//  - order: the number waiting does not depend on which request the device
//    takes, so P_k and the total L are the same for both orders, though
//    the two orders are solved by different chains;
//  - with one place the two orders are the same system, source by source.
struct InvariantCase {
  const char* what;  // what the row exercises
  TextbookModel model;
};

const InvariantCase kInvariantCases[] = {
    {"default sources at 10: buffer nearly always full", defaultTextbookModel(10)},
    {"default sources at 20", defaultTextbookModel(20)},
    {"default sources at 30", defaultTextbookModel(30)},
    {"default sources at 50", defaultTextbookModel(50)},
    {"default sources at 80", defaultTextbookModel(80)},
    {"default sources at 100", defaultTextbookModel(100)},
    {"default sources at 200: refusals rare", defaultTextbookModel(200)},
    {"slow device: the chain nearly falls apart", defaultTextbookModel(2)},
    {"slow device near the limit: 499 phases per service", defaultTextbookModel(293.0 / 499.0)},
    {"fast device: mostly idle, refusals near 1e-16", defaultTextbookModel(1000)},
    {"Poisson sources", {{{30, 40, 20}}, 60, 1, 4, QueueOrder::lifo}},
    {"two phases, two places", {{{60, 30, 45}}, 40, 2, 2, QueueOrder::lifo}},
    {"five phases", {{{150, 100, 120}}, 50, 5, 3, QueueOrder::lifo}},
    {"one place", {{{100, 101, 92}}, 40, 3, 1, QueueOrder::lifo}},
    {"seven places", {{{100, 101, 92}}, 60, 3, 7, QueueOrder::lifo}},
    {"source 2 off", {{{100, 0, 92}}, 30, 3, 4, QueueOrder::lifo}},
    {"only source 2 on", {{{0, 101, 0}}, 20, 3, 4, QueueOrder::lifo}},
    {"very unequal sources", {{{5, 400, 40}}, 70, 3, 4, QueueOrder::lifo}},
    {"sixteen places", {{{100, 101, 92}}, 90, 3, 16, QueueOrder::lifo}},
    {"29 places", {{{100, 101, 92}}, 100, 3, 29, QueueOrder::lifo}},
    {"64 places", {{{100, 101, 92}}, 95, 3, 64, QueueOrder::lifo}},
    {"64 places, slow device: a full buffer 10^1000 times likelier than an empty one",
     {{{100, 101, 92}}, 1, 3, 64, QueueOrder::lifo}},
};

TEST(ExactSolution, InvariantsOverATableOfParameters) {
  for (const InvariantCase& c : kInvariantCases) {
    SCOPED_TRACE(c.what);
    TextbookModel lifo = c.model, fifo = c.model;
    lifo.order = QueueOrder::lifo;
    fifo.order = QueueOrder::fifo;
    ExactSolution byWord, byCount;
    solveTextbookModel(lifo, byWord);
    solveTextbookModel(fifo, byCount);
    ASSERT_TRUE(byWord.solved) << byWord.reason;
    ASSERT_TRUE(byCount.solved) << byCount.reason;
    double totalWord = 0.0, totalCount = 0.0;
    for (const ExactSolution* s : {&byWord, &byCount}) {
      double accepted = 0.0;
      for (int k = 1; k <= 3; ++k) {
        const double rate = c.model.sourceRate[k] / c.model.shape;
        EXPECT_TRUE(closeTo(s->arrivalRate[k], rate, 1e-10)) << "phases, source " << k << ": " << s->arrivalRate[k];
        EXPECT_GE(s->P[k], 0.0);
        EXPECT_LE(s->P[k], 1.0);
        EXPECT_GE(s->M[k], 0.0);
        if (rate == 0.0) {
          EXPECT_EQ(s->P[k] + s->M[k] + s->L[k], 0.0) << "source " << k << " is off";
        }
        accepted += rate * (1.0 - s->P[k]);
      }
      EXPECT_TRUE(closeTo(c.model.deviceRate * s->busy, accepted, 1e-10)) << "flow: " << c.model.deviceRate * s->busy
                                                                          << " vs " << accepted;
      EXPECT_LT(s->selfCheck, 1e-10);
    }
    for (int k = 1; k <= 3; ++k) {
      EXPECT_TRUE(closeTo(byWord.P[k], byCount.P[k], 1e-10)) << "order, P" << k << ": " << byWord.P[k] << " vs "
                                                            << byCount.P[k];
      totalWord += byWord.L[k];
      totalCount += byCount.L[k];
      if (c.model.capacity == 1) {
        EXPECT_TRUE(closeTo(byWord.L[k], byCount.L[k], 1e-10)) << "one place, L" << k;
      }
    }
    EXPECT_TRUE(closeTo(totalWord, totalCount, 1e-10)) << "order, total L: " << totalWord << " vs " << totalCount;
  }
}

// ---------------------------------------------------------------------------
// The figures quoted for the default sources (100, 101, 92, shape 3, four
// places, last-in first-out).
TEST(ExactSolution, DefaultSourcesReferenceFigures) {
  ExactSolution s;
  solveTextbookModel(defaultTextbookModel(50), s);
  ASSERT_TRUE(s.solved) << s.reason;
  EXPECT_NEAR(s.refusal, 0.49, 0.01);  // about half the requests refused at device rate 50
  EXPECT_EQ(s.chainStates, 4 * 27);    // 0..3 waiting at a service start, 27 phase states
  solveTextbookModel(defaultTextbookModel(50), s, ExactMethod::words);
  EXPECT_EQ(s.chainStates, 40 * 27);  // words shorter than 4 over 3 labels

  // At device rate 10 a service starts with the buffer empty about once in 10^32.
  solveTextbookModel(defaultTextbookModel(10), s);
  ASSERT_TRUE(s.solved) << s.reason;
  EXPECT_GT(s.emptyStart, 1e-33);
  EXPECT_LT(s.emptyStart, 1e-31);
  EXPECT_NEAR(s.busy, 1.0, 1e-15);
}

// ---------------------------------------------------------------------------
// A plain event-by-event simulation of the textbook model, kept as simple
// as possible: its estimates must lie near the exact values.
struct Simulated {
  double P[3];
  double M[3];
  // Standard errors from kBatches batch means (batches of equal arrivals).
  double seP[3];
  double seM[3];
};

constexpr int kBatches = 40;

Simulated simulate(const TextbookModel& model, long arrivalsWanted, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  auto interval = [&](double rate) {
    double t = 0.0;
    for (int i = 0; i < model.shape; ++i) t += std::exponential_distribution<double>(rate)(engine);
    return t;
  };
  const double inf = std::numeric_limits<double>::infinity();
  double next[3];
  for (int k = 0; k < 3; ++k) next[k] = model.sourceRate[k + 1] > 0 ? interval(model.sourceRate[k + 1]) : inf;
  double now = 0.0, serviceEnd = inf;
  std::deque<int> buffer;
  long arrived[3] = {0, 0, 0}, refused[3] = {0, 0, 0}, total = 0;
  double waitingArea[3] = {0, 0, 0};
  int waitingOf[3] = {0, 0, 0};
  // Per batch: the arrivals, refusals and waiting area at its start.
  std::vector<double> batchP[3], batchM[3];
  long startArrived[3] = {0, 0, 0}, startRefused[3] = {0, 0, 0};
  double startArea[3] = {0, 0, 0};
  const long batchLength = arrivalsWanted / kBatches;
  while (total < arrivalsWanted) {
    int k = static_cast<int>(std::min_element(next, next + 3) - next);
    const double t = std::min(next[k], serviceEnd);
    for (int i = 0; i < 3; ++i) waitingArea[i] += waitingOf[i] * (t - now);
    now = t;
    if (serviceEnd <= next[k]) {
      if (buffer.empty()) {
        serviceEnd = inf;
      } else {
        int taken;
        if (model.order == QueueOrder::lifo) {
          taken = buffer.back();
          buffer.pop_back();
        } else {
          taken = buffer.front();
          buffer.pop_front();
        }
        --waitingOf[taken];
        serviceEnd = now + 1.0 / model.deviceRate;
      }
      continue;
    }
    if (total > 0 && total % batchLength == 0) {
      for (int i = 0; i < 3; ++i) {
        if (arrived[i] == startArrived[i]) continue;
        const double n = static_cast<double>(arrived[i] - startArrived[i]);
        batchP[i].push_back((refused[i] - startRefused[i]) / n);
        batchM[i].push_back((waitingArea[i] - startArea[i]) / n);
        startArrived[i] = arrived[i];
        startRefused[i] = refused[i];
        startArea[i] = waitingArea[i];
      }
    }
    ++arrived[k];
    ++total;
    next[k] = now + interval(model.sourceRate[k + 1]);
    if (serviceEnd == inf) {
      serviceEnd = now + 1.0 / model.deviceRate;
    } else if (static_cast<int>(buffer.size()) < model.capacity) {
      buffer.push_back(k);
      ++waitingOf[k];
    } else {
      ++refused[k];
    }
  }
  Simulated out{};
  for (int k = 0; k < 3; ++k) {
    if (arrived[k] == 0) continue;
    out.P[k] = static_cast<double>(refused[k]) / arrived[k];
    out.M[k] = waitingArea[k] / arrived[k];
    for (auto [batches, se] : {std::pair{&batchP[k], &out.seP[k]}, std::pair{&batchM[k], &out.seM[k]}}) {
      const double b = static_cast<double>(batches->size());
      double mean = 0.0, square = 0.0;
      for (double x : *batches) mean += x / b;
      for (double x : *batches) square += (x - mean) * (x - mean);
      *se = std::sqrt(square / (b - 1.0) / b);
    }
  }
  return out;
}

TEST(ExactSolution, AgreesWithAPlainSimulation) {
  const struct {
    const char* what;
    TextbookModel model;
  } kCases[] = {
      {"default sources at 80, last-in first-out", defaultTextbookModel(80)},
      {"default sources at 80, first-in first-out", {{{100, 101, 92}}, 80, 3, 4, QueueOrder::fifo}},
      {"two phases, two places, source 3 off", {{{60, 30, 0}}, 40, 2, 2, QueueOrder::lifo}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ExactSolution s;
    solveTextbookModel(c.model, s);
    ASSERT_TRUE(s.solved) << s.reason;
    const Simulated sim = simulate(c.model, 3000000, 20261224);
    for (int k = 1; k <= 3; ++k) {
      if (c.model.sourceRate[k] == 0) continue;
      EXPECT_NEAR(sim.P[k - 1], s.P[k], 0.01) << "P" << k;
      EXPECT_NEAR(sim.M[k - 1], s.M[k], 0.03 * s.M[k]) << "M" << k;
    }
  }
}

// Sixteen places near full load, where the words of waiting labels
// (3^16) are out of reach: the exact values lie within 4 standard errors
// of a long simulation, in both orders.
TEST(ExactSolution, AgreesWithALongSimulationAtSixteenPlaces) {
  for (QueueOrder order : {QueueOrder::lifo, QueueOrder::fifo}) {
    SCOPED_TRACE(order == QueueOrder::lifo ? "lifo" : "fifo");
    const TextbookModel model{{{100, 101, 92}}, 100, 3, 16, order};
    ExactSolution s;
    solveTextbookModel(model, s);
    ASSERT_TRUE(s.solved) << s.reason;
    const Simulated sim = simulate(model, 8000000, 1612);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_NEAR(sim.P[k - 1], s.P[k], 4 * sim.seP[k - 1]) << "P" << k << " se " << sim.seP[k - 1];
      EXPECT_NEAR(sim.M[k - 1], s.M[k], 4 * sim.seM[k - 1]) << "M" << k << " se " << sim.seM[k - 1];
      EXPECT_LT(sim.seP[k - 1], 0.05 * s.P[k]);  // a test that could fail
      EXPECT_LT(sim.seM[k - 1], 0.02 * s.M[k]);
    }
  }
}

// ---------------------------------------------------------------------------
TEST(ExactSolution, RefusesWhatItCannotSolve) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    TextbookModel model;
  } kCases[] = {
      {"device rate 0", defaultTextbookModel(0)},
      {"negative device rate", defaultTextbookModel(-5)},
      {"device rate not a number", defaultTextbookModel(nan)},
      {"infinite device rate", defaultTextbookModel(inf)},
      {"shape 0", {{{100, 101, 92}}, 50, 0, 4, QueueOrder::lifo}},
      {"capacity 0", {{{100, 101, 92}}, 50, 3, 0, QueueOrder::fifo}},
      {"negative capacity", {{{100, 101, 92}}, 50, 3, -1, QueueOrder::lifo}},
      {"every source off", {{{0, 0, 0}}, 50, 3, 4, QueueOrder::lifo}},
      {"a negative source rate", {{{100, -1, 92}}, 50, 3, 4, QueueOrder::lifo}},
      {"a source rate not a number", {{{100, 101, nan}}, 50, 3, 4, QueueOrder::lifo}},
      {"device too slow for the sources", defaultTextbookModel(0.5)},
      {"too many states: 216 phase states times 64 places", {{{100, 101, 92}}, 50, 6, 64, QueueOrder::fifo}},
      {"too many phase states", {{{100, 101, 92}}, 50, 1000, 4, QueueOrder::fifo}},
      {"an enormous shape", {{{100, 101, 92}}, 50, 2000000000, 4, QueueOrder::lifo}},
      {"an enormous capacity", {{{100, 101, 92}}, 50, 3, 2000000000, QueueOrder::fifo}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ExactSolution s;
    s.solved = true;
    solveTextbookModel(c.model, s);
    EXPECT_FALSE(s.solved);
    EXPECT_FALSE(s.reason.empty());
    EXPECT_EQ(s.reason.find('\n'), std::string::npos);
    EXPECT_EQ(s.P[1] + s.M[1] + s.L[1] + s.busy, 0.0);
  }
  ExactSolution s;
  // The slowest device it takes, and just below it.
  TextbookModel slow{{{100, 101, 92}}, 0, 3, 64, QueueOrder::lifo};
  slow.deviceRate = lowestDeviceRate(slow);
  EXPECT_DOUBLE_EQ(slow.deviceRate, 293.0 / 500.0);
  solveTextbookModel(slow, s);
  EXPECT_TRUE(s.solved) << s.reason;
  slow.deviceRate *= 0.999;
  solveTextbookModel(slow, s);
  EXPECT_FALSE(s.solved);
  // The words of waiting labels grow as 3^capacity: the second method stops early.
  solveTextbookModel({{{100, 101, 92}}, 50, 3, 40, QueueOrder::lifo}, s, ExactMethod::words);
  EXPECT_FALSE(s.solved);
  solveTextbookModel({{{100, 101, 92}}, 50, 3, 40, QueueOrder::lifo}, s);
  EXPECT_TRUE(s.solved) << s.reason;
}

}  // namespace
