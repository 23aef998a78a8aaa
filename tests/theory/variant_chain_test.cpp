// The exact chain of the variants against results derived on other roads:
// the M/M/1/K closed forms (one and two Poisson sources, every discipline
// that does not look at labels), the loss system with no places and its
// insensitivity to the service distribution, M/E_k/1/K against a chain
// built here on another state layout, Cobham's mean waits of the
// non-preemptive priority queue, and balances a displacing system keeps.
#include "theory/variant_chain.h"

#include "theory/exact_solution.h"
#include "theory/variant_embedded.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

VariantModel poissonModel(std::vector<double> rates, Distribution service, int capacity, Discipline d,
                          WhenFull full = WhenFull::refuse) {
  VariantModel m{};
  m.sourceCount = static_cast<int>(rates.size());
  for (int k = 1; k <= m.sourceCount; ++k) m.interval[k] = exponentialDistribution(1.0 / rates[k - 1]);
  m.service = service;
  m.capacity = capacity;
  m.discipline = d;
  m.whenFull = full;
  return m;
}

VariantSolution solved(const VariantModel& m) {
  VariantSolution s;
  solveVariant(m, s);
  EXPECT_TRUE(s.solved) << s.reason;
  return s;
}

// The rules solved by the tagged places of the buffer rather than its
// words: last-in first-out refusing or displacing the newest, and first-in
// first-out displacing the newest.
struct TaggedPlaceRule {
  Discipline discipline;
  WhenFull full;
};
constexpr TaggedPlaceRule kTaggedPlaceRules[] = {{Discipline::lifo, WhenFull::refuse},
                                                 {Discipline::lifo, WhenFull::displaceNewest},
                                                 {Discipline::fifo, WhenFull::displaceNewest}};

// A reduction against the chain on words: every source's P, displaced
// rate, M and T to 1e-10 relative, and U.
void expectTheSameFigures(const VariantSolution& reduced, const VariantSolution& words) {
  for (std::size_t k = 0; k < words.P.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "source " << k + 1);
    EXPECT_NEAR(reduced.P[k], words.P[k], 1e-10 * words.P[k]);
    EXPECT_NEAR(reduced.displacedRate[k], words.displacedRate[k], 1e-10 * words.displacedRate[k]);
    EXPECT_NEAR(reduced.M[k], words.M[k], 1e-10 * words.M[k]);
    EXPECT_NEAR(reduced.T[k], words.T[k], 1e-10 * words.T[k]);
  }
  EXPECT_NEAR(reduced.U, words.U, 1e-12);
}

// M/M/1/K with K places (K + 1 in the system): p_n proportional to rho^n.
struct MM1K {
  double P, Lq;
};
MM1K mm1k(double rho, int places) {
  std::vector<double> p(places + 2);
  double sum = 0;
  for (int n = 0; n <= places + 1; ++n) sum += p[n] = std::pow(rho, n);
  MM1K r{p[places + 1] / sum, 0};
  for (int n = 2; n <= places + 1; ++n) r.Lq += (n - 1) * p[n] / sum;
  return r;
}

TEST(VariantChain, OnePoissonSourceIsMM1K) {
  struct Row {
    double rho;
    int places;
  } rows[] = {{0.5, 1}, {0.9, 5}, {1.0, 4}, {1.5, 3}, {0.8, 20}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "rho " << row.rho << ", places " << row.places);
    const MM1K expected = mm1k(row.rho, row.places);
    for (Discipline d : {Discipline::fifo, Discipline::lifo, Discipline::random}) {
      const VariantSolution s = solved(poissonModel({row.rho}, exponentialDistribution(1.0), row.places, d));
      EXPECT_NEAR(s.P[0], expected.P, 1e-12 * expected.P + 1e-15);
      EXPECT_NEAR(s.M[0], expected.Lq / row.rho, 1e-11 * expected.Lq / row.rho);  // Little: M = Lq / lambda
      EXPECT_NEAR(s.U, row.rho * (1 - expected.P), 1e-12);  // the device serves what is accepted
    }
  }
}

// Two Poisson sources: the count is M/M/1/K at rho = (l1 + l2) / mu; every
// request refused alike, and with a discipline blind to labels each waiting
// request is from source k with chance l_k / (l1 + l2), so M_k = Lq / (l1 + l2).
TEST(VariantChain, TwoPoissonSourcesShareMM1K) {
  const double l1 = 0.3, l2 = 0.5;
  for (int places : {1, 4, 9}) {
    const MM1K expected = mm1k(l1 + l2, places);
    for (Discipline d : {Discipline::fifo, Discipline::lifo, Discipline::random}) {
      SCOPED_TRACE(testing::Message() << "places " << places << ", discipline " << disciplineName(d));
      const VariantSolution s = solved(poissonModel({l1, l2}, exponentialDistribution(1.0), places, d));
      for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(s.P[k], expected.P, 1e-12);
        EXPECT_NEAR(s.M[k], expected.Lq / (l1 + l2), 1e-11);
      }
    }
  }
}

// No places: Erlang's loss formula with one server, P = rho / (1 + rho),
// whatever the service distribution with the same mean (insensitivity).
TEST(VariantChain, LossSystemWithNoPlaces) {
  const double lambda = 0.7, mean = 1.3, rho = lambda * mean;
  const Distribution services[] = {exponentialDistribution(mean), erlangDistribution(4, mean),
                                   hyperexponentialDistribution(mean, 3.0)};
  for (const Distribution& service : services) {
    SCOPED_TRACE(distributionName(service.kind));
    const VariantSolution s = solved(poissonModel({lambda}, service, 0, Discipline::fifo));
    EXPECT_NEAR(s.P[0], rho / (1 + rho), 1e-12);
    EXPECT_EQ(s.M[0], 0.0);
    EXPECT_NEAR(s.T[0], mean, 1e-12);  // nobody waits: the time in the system is the service
  }
}

// M/E_k/1/K on another road: states (n in the system, phases of work left
// for the request in service), n = 0 idle; solved by Gauss-Seidel sweeps to
// a fixed point, an iteration that shares nothing with the sparse LU.
MM1K meK1K(double lambda, double mean, int k, int places) {
  const int N = places + 1;
  const double mu = k / mean;  // the rate of one phase
  // index: 0 idle; (n, j) with n = 1..N and j = 1..k phases left.
  const auto at = [k](int n, int j) { return 1 + (n - 1) * k + (j - 1); };
  const int size = 1 + N * k;
  std::vector<double> p(size, 1.0 / size);
  for (int sweep = 0; sweep < 200000; ++sweep) {
    double change = 0;
    const auto set = [&](int i, double v) {
      change = std::max(change, std::fabs(v - p[i]));
      p[i] = v;
    };
    // Balance of the idle state: lambda p0 = mu p(1, 1).
    set(0, mu * p[at(1, 1)] / lambda);
    for (int n = 1; n <= N; ++n) {
      for (int j = k; j >= 1; --j) {
        double in = 0;
        if (j < k) in += mu * p[at(n, j + 1)];                      // a phase done
        if (n > 1) in += lambda * p[at(n - 1, j)];                   // an arrival
        if (j == k && n == 1) in += lambda * p[0];                   // arrival at the idle device
        if (j == k && n < N) in += mu * p[at(n + 1, 1)];             // a departure, the next starts
        const double out = mu + (n < N ? lambda : 0.0);
        set(at(n, j), in / out);
      }
    }
    double sum = 0;
    for (double x : p) sum += x;
    for (double& x : p) x /= sum;
    if (change < 1e-16) break;
  }
  MM1K r{0, 0};
  for (int j = 1; j <= k; ++j) r.P += p[at(N, j)];  // Poisson arrivals see time averages
  for (int n = 2; n <= N; ++n) {
    for (int j = 1; j <= k; ++j) r.Lq += (n - 1) * p[at(n, j)];
  }
  return r;
}

TEST(VariantChain, PoissonSourceErlangServiceMatchesAChainBuiltApart) {
  struct Row {
    double lambda, mean;
    int phases, places;
  } rows[] = {{0.8, 1.0, 2, 3}, {1.2, 1.0, 3, 5}, {0.5, 1.0, 5, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "E" << row.phases << ", places " << row.places);
    const MM1K expected = meK1K(row.lambda, row.mean, row.phases, row.places);
    const VariantSolution s =
        solved(poissonModel({row.lambda}, erlangDistribution(row.phases, row.mean), row.places, Discipline::fifo));
    EXPECT_NEAR(s.P[0], expected.P, 1e-10);
    EXPECT_NEAR(s.M[0], expected.Lq / row.lambda, 1e-9);
  }
}

// Two Poisson sources sharing M/E_2/1/16 under lifo, on levels: every
// request is refused alike and a waiting one is from source k with chance
// l_k / (l1 + l2), whatever its place. (The rational solution of this
// queue's 35-state chain gives P = 1.068915327039961e-2 and Lq / lambda =
// 4.896742085163632; the chain built apart here agrees with it.)
TEST(VariantChain, TwoPoissonSourcesUnderLifoShareMEk1K) {
  const double l1 = 0.4, l2 = 0.5;
  const MM1K expected = meK1K(l1 + l2, 1.0, 2, 16);
  EXPECT_NEAR(expected.P, 1.068915327039961e-2, 1e-15);
  const VariantSolution s = solved(poissonModel({l1, l2}, erlangDistribution(2, 1.0), 16, Discipline::lifo));
  EXPECT_EQ(s.states, 35.0);  // on levels: idle, then 17 levels of 2 service phases
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(s.P[k], expected.P, 1e-13 * expected.P) << "source " << k + 1;
    EXPECT_NEAR(s.M[k], expected.Lq / (l1 + l2), 1e-13 * expected.Lq) << "source " << k + 1;
  }
}

// Non-preemptive priority, Poisson sources, a buffer so large that a
// refusal has chance below 1e-10: Cobham's mean waits
//   W_k = W0 / ((1 - s_(k-1)) (1 - s_k)),  W0 = sum lambda_i E[S^2] / 2,
// s_k the load of sources 1..k. With no refusals M_k is W_k. Tolerance
// 1e-7 relative: the buffer's cut-off, not the solve, is what differs.
TEST(VariantChain, PriorityMatchesCobham) {
  const std::vector<double> lambda = {0.1, 0.15, 0.2};
  const Distribution services[] = {exponentialDistribution(1.0), erlangDistribution(2, 1.0),
                                   hyperexponentialDistribution(1.0, 1.5)};
  for (const Distribution& service : services) {
    SCOPED_TRACE(distributionName(service.kind));
    const double second = distributionVariance(service) + service.mean * service.mean;
    double w0 = 0;
    for (double l : lambda) w0 += l * second / 2;
    const VariantSolution s = solved(poissonModel(lambda, service, 60, Discipline::priority));
    double sigma = 0;
    for (int k = 0; k < 3; ++k) {
      const double before = sigma;
      sigma += lambda[k] * service.mean;
      const double w = w0 / ((1 - before) * (1 - sigma));
      EXPECT_NEAR(s.M[k], w, 1e-7 * w) << "source " << k + 1;
      EXPECT_LT(s.P[k], 1e-10);
    }
  }
}

// Displacing: with Poisson sources the count is still M/M/1/K, so the total
// loss rate is (l1 + l2) P_MM1K; and the device serves what is neither
// refused nor displaced (U = served E[S]).
TEST(VariantChain, DisplacementKeepsTheBalances) {
  const double l1 = 0.4, l2 = 0.5;
  const int places = 3;
  const MM1K count = mm1k(l1 + l2, places);
  for (WhenFull full : {WhenFull::displaceNewest, WhenFull::displaceLowestPriority}) {
    for (Discipline d : {Discipline::fifo, Discipline::lifo, Discipline::priority, Discipline::random}) {
      SCOPED_TRACE(testing::Message() << whenFullName(full) << ", " << disciplineName(d));
      const VariantSolution s = solved(poissonModel({l1, l2}, exponentialDistribution(1.0), places, d, full));
      const double lost = s.refusalRate[0] + s.refusalRate[1] + s.displacedRate[0] + s.displacedRate[1];
      EXPECT_NEAR(lost, (l1 + l2) * count.P, 1e-12);
      double served = 0;
      for (int k = 0; k < 2; ++k) served += s.arrivalRate[k] - s.refusalRate[k] - s.displacedRate[k];
      EXPECT_NEAR(s.U, served * 1.0, 1e-12);
      EXPECT_NEAR(s.U, (l1 + l2) * (1 - count.P), 1e-12);
      if (full == WhenFull::displaceNewest) {
        // A full buffer always has a newest request: nobody is refused.
        EXPECT_EQ(s.refusalRate[0] + s.refusalRate[1], 0.0);
      } else {
        // Source 1 ranks above every request, so it is never displaced, and
        // source 2 displaces nobody: its newcomers to a full buffer are refused.
        EXPECT_EQ(s.displacedRate[0], 0.0);
        EXPECT_GT(s.displacedRate[1], 0.0);
        EXPECT_GT(s.refusalRate[1], 0.0);
      }
    }
  }
}

// First come first served and refusing holds the buffer as its total and
// takes M from the arrivals' view; on the word of sources (every request's
// own wait tracked in the chain) it must come out the same, for renewal
// sources that are not Poisson and a service that is not exponential.
TEST(VariantChain, FifoOnTheTotalMatchesFifoOnWords) {
  VariantModel m = poissonModel({0.3, 0.2, 0.25}, erlangDistribution(2, 1.0), 3, Discipline::fifo);
  m.interval[1] = erlangDistribution(3, 1 / 0.3);
  m.interval[2] = hyperexponentialDistribution(1 / 0.2, 2.0);
  for (const Distribution& service : {erlangDistribution(2, 1.0), hyperexponentialDistribution(1.2, 1.8)}) {
    SCOPED_TRACE(distributionName(service.kind));
    m.service = service;
    const VariantSolution total = solved(m);
    VariantSolution words;
    solveVariantOnWords(m, words);
    ASSERT_TRUE(words.solved) << words.reason;
    EXPECT_LT(total.states, words.states);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(total.P[k], words.P[k], 1e-12) << "source " << k + 1;
      EXPECT_NEAR(total.M[k], words.M[k], 1e-11 * words.M[k]) << "source " << k + 1;
      EXPECT_NEAR(total.T[k], words.T[k], 1e-11 * words.T[k]) << "source " << k + 1;
    }
    EXPECT_NEAR(total.U, words.U, 1e-12);
  }
}

// Last-in first-out, and first-in first-out displacing the newest, are
// solved on the total by levels with the sources of the tagged places;
// the word of sources (every request's source in the chain's state) is the
// second method. Renewal sources that are not Poisson and services that
// are not exponential, so that a label's source and the phases go together.
TEST(VariantChain, LevelsMatchTheWordsOfSources) {
  const struct Row {
    int capacity;
    double load;  // the service's mean: from light to overloaded
    Distribution (*service)(double mean);
  } rows[] = {{1, 1.0, exponentialDistribution},
              {2, 2.5, [](double mean) { return erlangDistribution(2, mean); }},
              {4, 1.0, [](double mean) { return hyperexponentialDistribution(mean, 1.8); }},
              {5, 0.6, [](double mean) { return erlangDistribution(3, mean); }}};
  for (const TaggedPlaceRule& rule : kTaggedPlaceRules) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << disciplineName(rule.discipline) << ", " << whenFullName(rule.full)
                                      << ", capacity " << row.capacity << ", mean service " << row.load);
      VariantModel m = poissonModel({0.3, 0.2, 0.25}, row.service(row.load), row.capacity, rule.discipline, rule.full);
      m.interval[1] = erlangDistribution(3, 1 / 0.3);
      m.interval[2] = hyperexponentialDistribution(1 / 0.2, 2.0);
      const VariantSolution levels = solved(m);
      VariantSolution words;
      solveVariantOnWords(m, words);
      ASSERT_TRUE(words.solved) << words.reason;
      if (row.capacity > 1) {
        EXPECT_LT(levels.states, words.states);
      }
      EXPECT_LT(levels.selfCheck, 1e-12);
      expectTheSameFigures(levels, words);
    }
  }
}

// At 64 places, beyond any word chain: last-in first-out refusing has the
// same count in the buffer as first-in first-out, so the same P per source
// and the same total waiting, which the sparse solve on the total gives on
// another road (its M from the arrivals' view, not from places), from a
// light load (P about 1e-157, the full levels far below the empty one) to a
// heavy one (the full buffer far likelier than the empty one).
TEST(VariantChain, LifoOnLevelsKeepsFifosCountAtSixtyFourPlaces) {
  for (double mean : {0.02, 1.0, 1.6, 50.0}) {
    SCOPED_TRACE(testing::Message() << "mean service " << mean);
    VariantModel m = poissonModel({0.3, 0.2, 0.25}, erlangDistribution(2, mean), 64, Discipline::lifo);
    m.interval[1] = erlangDistribution(3, 1 / 0.3);
    m.interval[3] = erlangDistribution(3, 1 / 0.25);
    const VariantSolution lifo = solved(m);
    m.discipline = Discipline::fifo;
    const VariantSolution fifo = solved(m);
    double lifoWaiting = 0, fifoWaiting = 0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lifo.P[k], fifo.P[k], 1e-10 * fifo.P[k] + 1e-300) << "source " << k + 1;
      lifoWaiting += lifo.L[k];
      fifoWaiting += fifo.L[k];
    }
    EXPECT_NEAR(lifoWaiting, fifoWaiting, 1e-10 * fifoWaiting);
    EXPECT_NEAR(lifo.U, fifo.U, 1e-12);
    // The sources' waits differ by order where the buffer is neither empty
    // nor full.
    if (mean > 0.5 && mean < 2) {
      EXPECT_GT(std::abs(lifo.M[1] - fifo.M[1]), 1e-3 * fifo.M[1]);
    }
  }
}

TEST(VariantChain, RefusesWhatHasNoExactSolution) {
  VariantModel m = poissonModel({0.5, 0.5}, exponentialDistribution(1.0), 4, Discipline::fifo);
  std::string reason;
  m.interval[2] = uniformDistribution(1.0, 3.0);
  EXPECT_FALSE(variantSolvable(m, reason));
  EXPECT_NE(reason.find("source 2 has uniform intervals"), std::string::npos) << reason;
  m.interval[2] = constantDistribution(2.0);
  EXPECT_FALSE(variantSolvable(m, reason));
  EXPECT_NE(reason.find("source 2 has constant intervals"), std::string::npos) << reason;
  m.interval[2] = exponentialDistribution(2.0);
  m.service = uniformDistribution(0.5, 1.5);
  EXPECT_FALSE(variantSolvable(m, reason));
  EXPECT_NE(reason.find("uniform service"), std::string::npos) << reason;
  // Too many states: said with the size found and the size allowed, before building.
  VariantModel big = poissonModel(std::vector<double>(4, 0.2), erlangDistribution(3, 1.0), 12, Discipline::random);
  for (int k = 1; k <= 4; ++k) big.interval[k] = erlangDistribution(3, 5.0);
  EXPECT_FALSE(variantSolvable(big, reason));
  EXPECT_EQ(reason, "the exact chain has 442341 states; at most 300000 are solved");  // 81 (1 + 1820 * 3)
  // Levels of 6 Erlang-3 sources and a 3-phase service: 729 * 3 = 2187 states each.
  VariantModel wide = poissonModel(std::vector<double>(6, 0.1), erlangDistribution(3, 1.0), 10, Discipline::lifo);
  for (int k = 1; k <= 6; ++k) wide.interval[k] = erlangDistribution(3, 10.0);
  EXPECT_FALSE(variantSolvable(wide, reason));
  EXPECT_EQ(reason,
            "the exact chain on levels holds 61115715 numbers (11 levels of 2187 states); at most 16777216 are held")
      << "11 * 2187^2 + 2916^2";
}

}  // namespace

namespace {

VariantSolution embedded(const VariantModel& m) {
  VariantSolution s;
  s.P.assign(m.sourceCount, 0.0);
  s.M = s.T = s.L = s.arrivalRate = s.refusalRate = s.displacedRate = s.P;
  solveEmbeddedChain(m, s);
  EXPECT_TRUE(s.solved) << s.reason;
  EXPECT_LT(s.selfCheck, 1e-12);
  return s;
}

// Constant service, on the variant's own embedded chain, against today's
// solver of the three-source model (a different chain: it records the
// arrivals of one service and needs no buffer words for fifo), over loads
// from light to heavy, both orders and a few capacities.
TEST(VariantEmbeddedChain, MatchesTodaysSolverOnTheThreeSourceModel) {
  struct Row {
    double deviceRate;
    int shape, capacity;
  } rows[] = {{1.5, 3, 1}, {1.5, 3, 3}, {0.8, 3, 4}, {4.0, 2, 2}, {1.0, 1, 3}};
  for (const Row& row : rows) {
    for (QueueOrder order : {QueueOrder::fifo, QueueOrder::lifo}) {
      SCOPED_TRACE(testing::Message() << "device rate " << row.deviceRate << ", shape " << row.shape << ", capacity "
                                      << row.capacity << (order == QueueOrder::fifo ? ", fifo" : ", lifo"));
      const double phaseRate[] = {1.0, 1.01, 0.92};
      VariantModel m{};
      m.sourceCount = 3;
      for (int k = 1; k <= 3; ++k) m.interval[k] = erlangDistribution(row.shape, row.shape / phaseRate[k - 1]);
      m.service = constantDistribution(1.0 / row.deviceRate);
      m.capacity = row.capacity;
      m.discipline = order == QueueOrder::fifo ? Discipline::fifo : Discipline::lifo;
      m.whenFull = WhenFull::refuse;
      const VariantSolution s = embedded(m);
      const TextbookModel today{{{phaseRate[0], phaseRate[1], phaseRate[2]}}, row.deviceRate, row.shape,
                                row.capacity, order};
      ExactSolution e;
      solveTextbookModel(today, e);
      ASSERT_TRUE(e.solved) << e.reason;
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(s.P[k], e.P[k + 1], 1e-10 * e.P[k + 1]) << "source " << k + 1;
        EXPECT_NEAR(s.M[k], e.M[k + 1], 1e-10 * e.M[k + 1]) << "source " << k + 1;
      }
      EXPECT_NEAR(s.U, e.busy, 1e-12);
    }
  }
}

// Last-in first-out with constant service on the chain of totals, each
// source's waiting by the tagged places (and first-in first-out displacing
// the newest, by the tail's label and the arrivals' view), against the same
// chain on the word of sources; renewal sources that are not Poisson, a
// service from short to longer than the mean interval.
TEST(VariantEmbeddedChain, PlacesMatchTheWordsOfSources) {
  const struct Row {
    int capacity;
    double D;
  } rows[] = {{1, 1.0}, {2, 3.0}, {4, 1.2}, {5, 0.5}};
  for (const TaggedPlaceRule& rule : kTaggedPlaceRules) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << disciplineName(rule.discipline) << ", " << whenFullName(rule.full)
                                      << ", capacity " << row.capacity << ", D " << row.D);
      VariantModel m = poissonModel({0.3, 0.2, 0.25}, constantDistribution(row.D), row.capacity, rule.discipline,
                                    rule.full);
      m.interval[1] = erlangDistribution(3, 1 / 0.3);
      m.interval[2] = hyperexponentialDistribution(1 / 0.2, 2.0);
      ASSERT_TRUE(embeddedPlacesApply(m));
      const VariantSolution places = embedded(m);
      VariantSolution words;
      words.P.assign(3, 0.0);
      words.M = words.T = words.L = words.arrivalRate = words.refusalRate = words.displacedRate = words.P;
      solveEmbeddedChainOnWords(m, words);
      ASSERT_TRUE(words.solved) << words.reason;
      if (row.capacity > 2) {
        EXPECT_LT(places.states, words.states);
      }
      expectTheSameFigures(places, words);
    }
  }
}

// The same places at many places against today's solver (its own places
// on its own chain of service starts): M per source to 1e-10; P to 1e-10
// relative or 1e-15 absolute, as the embedded chain's series is cut where
// what is left is below 1e-16 (a full buffer at a fast device is rarer).
TEST(VariantEmbeddedChain, PlacesMatchTodaysSolverAtManyPlaces) {
  const struct Row {
    double deviceRate;
    int capacity;
  } rows[] = {{0.8, 16}, {1.5, 16}, {1.5, 40}, {0.8, 64}};
  const double phaseRate[] = {1.0, 1.01, 0.92};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "device rate " << row.deviceRate << ", capacity " << row.capacity);
    VariantModel m{};
    m.sourceCount = 3;
    for (int k = 1; k <= 3; ++k) m.interval[k] = erlangDistribution(3, 3 / phaseRate[k - 1]);
    m.service = constantDistribution(1.0 / row.deviceRate);
    m.capacity = row.capacity;
    m.discipline = Discipline::lifo;
    m.whenFull = WhenFull::refuse;
    const VariantSolution s = embedded(m);
    EXPECT_EQ(s.states, 27.0 * row.capacity);
    const TextbookModel today{{{phaseRate[0], phaseRate[1], phaseRate[2]}}, row.deviceRate, 3, row.capacity,
                              QueueOrder::lifo};
    ExactSolution e;
    solveTextbookModel(today, e);
    ASSERT_TRUE(e.solved) << e.reason;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(s.P[k], e.P[k + 1], 1e-10 * e.P[k + 1] + 1e-15) << "source " << k + 1;
      EXPECT_NEAR(s.M[k], e.M[k + 1], 1e-10 * e.M[k + 1]) << "source " << k + 1;
    }
  }
}

// Constant service with no places: the loss formula P = rho / (1 + rho)
// holds for any service distribution, the constant one too.
TEST(VariantEmbeddedChain, LossSystemWithNoPlaces) {
  for (double lambda : {0.2, 0.7, 3.0}) {
    const VariantSolution s = embedded(poissonModel({lambda}, constantDistribution(1.3), 0, Discipline::fifo));
    const double rho = lambda * 1.3;
    EXPECT_NEAR(s.P[0], rho / (1 + rho), 1e-13) << "lambda " << lambda;
  }
}

// Non-preemptive priority with constant service D: Cobham's waits with
// E[S^2] = D^2; 40 places leave refusals below 1e-12.
TEST(VariantEmbeddedChain, PriorityMatchesCobham) {
  const std::vector<double> lambda = {0.2, 0.3};
  const double D = 1.0;
  const VariantSolution s = embedded(poissonModel(lambda, constantDistribution(D), 40, Discipline::priority));
  const double w0 = (lambda[0] + lambda[1]) * D * D / 2;
  const double s1 = lambda[0] * D, s2 = s1 + lambda[1] * D;
  EXPECT_NEAR(s.M[0], w0 / (1 - s1), 1e-9);
  EXPECT_NEAR(s.M[1], w0 / ((1 - s1) * (1 - s2)), 1e-9);
}

// Displacing with constant service and Poisson sources: the number present
// moves as in M/D/1/K whoever is displaced, so the total loss is today's
// solver's refusal for one Poisson source of the summed rate; and the
// device serves what is neither refused nor displaced.
TEST(VariantEmbeddedChain, DisplacementKeepsTheCountOfMD1K) {
  const double l1 = 0.5, l2 = 0.4;
  TextbookModel single{{{l1 + l2, 0.0, 0.0}}, 1.0, 1, 3, QueueOrder::fifo};
  ExactSolution e;
  solveTextbookModel(single, e);
  ASSERT_TRUE(e.solved) << e.reason;
  for (WhenFull full : {WhenFull::displaceNewest, WhenFull::displaceLowestPriority}) {
    for (Discipline d : {Discipline::fifo, Discipline::lifo, Discipline::priority, Discipline::random}) {
      SCOPED_TRACE(testing::Message() << whenFullName(full) << ", " << disciplineName(d));
      const VariantSolution s = embedded(poissonModel({l1, l2}, constantDistribution(1.0), 3, d, full));
      const double lost = s.refusalRate[0] + s.refusalRate[1] + s.displacedRate[0] + s.displacedRate[1];
      EXPECT_NEAR(lost, (l1 + l2) * e.P[1], 1e-12);
      EXPECT_NEAR(s.U, (l1 + l2) - lost, 1e-12);  // served times D = 1
    }
  }
}

// A device far too slow: the buffer is always full and source 1, which
// displaces the others, has its request served once a service time D,
// so P1 = 1 - 1/(lambda1 D); the others are refused or displaced nearly
// always, and no share may leave [0, 1].
TEST(VariantEmbeddedChain, AFarTooSlowDeviceKeepsEveryShareAProbability) {
  for (double deviceRate : {0.0015, 0.003, 0.012}) {
    SCOPED_TRACE(testing::Message() << "device rate " << deviceRate);
    const double D = 1.0 / deviceRate;
    VariantSolution s;
    solveVariant(poissonModel({0.4, 0.3, 0.2}, constantDistribution(D), 4, Discipline::priority,
                              WhenFull::displaceLowestPriority),
                 s);
    ASSERT_TRUE(s.solved) << s.reason;
    EXPECT_NEAR(s.P[0], 1 - 1 / (0.4 * D), 1e-9);
    for (int k = 1; k < 3; ++k) {
      EXPECT_LE(s.P[k], 1.0);
      EXPECT_GE(s.P[k], 1 - 1e-6);
    }
    EXPECT_LE(s.U, 1.0);
    EXPECT_NEAR(s.U, 1.0, 1e-9);
  }
}

TEST(VariantEmbeddedChain, LimitsAreRefusedWithTheFigures) {
  std::string reason;
  VariantModel big = poissonModel({0.2, 0.2, 0.2}, constantDistribution(1.0), 9, Discipline::fifo);
  EXPECT_FALSE(embeddedChainSolvable(big, reason));
  EXPECT_EQ(reason, "the embedded chain of constant service has 9841 states; at most 4000 are solved");  // (3^9 - 1) / 2
  VariantModel slow = poissonModel({1000.0}, constantDistribution(3.0), 2, Discipline::fifo);
  EXPECT_FALSE(embeddedChainSolvable(slow, reason));
  EXPECT_NE(reason.find("is 3000; the embedded chain takes at most 2000"), std::string::npos) << reason;
}

}  // namespace
