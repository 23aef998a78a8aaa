// The general textbook engine: its draws have the moments each distribution
// is documented with; every request is accounted for (arrived = served +
// refused + displaced + still in the system) under every discipline and
// full-buffer rule; and over a table of variants the exact P and M lie
// inside its 95% intervals about as often as 95% intervals should.
#include "textbook/general_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "theory/variant_chain.h"

namespace {

// Sample mean and variance of 400000 draws against the stated moments:
// the mean within 5 standard errors, the variance within 3% (a few
// standard errors of a sample variance for these shapes).
TEST(GeneralEngine, DrawsHaveTheDocumentedMoments) {
  const Distribution rows[] = {exponentialDistribution(2.0),         erlangDistribution(3, 0.5),
                               erlangDistribution(40, 1.0),          hyperexponentialDistribution(1.0, 2.0),
                               hyperexponentialDistribution(3.0, 1.0), constantDistribution(0.25),
                               uniformDistribution(1.0, 4.0)};
  for (const Distribution& d : rows) {
    SCOPED_TRACE(testing::Message() << distributionName(d.kind) << " mean " << d.mean);
    TextbookRandom random;
    seedTextbookRandom(7, random);
    const Sampler s = samplerOf(d);
    const int n = 400000;
    double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
      const double x = drawSample(s, random);
      sum += x;
      squares += x * x;
    }
    const double mean = sum / n;
    const double variance = squares / n - mean * mean;
    const double expectedVariance = distributionVariance(d);
    EXPECT_NEAR(mean, d.mean, 5 * std::sqrt(expectedVariance / n) + 1e-12);
    EXPECT_NEAR(variance, expectedVariance, 0.03 * expectedVariance + 1e-12);
  }
}

// The ziggurat's unit exponential against its distribution function
// 1 - e^-x: the Kolmogorov distance of 2 million draws below its 1% point
// (1.63 / sqrt(n)), and the share beyond 7.7 (past the base layer's
// rectangle: drawn from the tail) and beyond 0.01 within 5 standard
// deviations of e^-x.
TEST(GeneralEngine, ZigguratExponentialHasItsDistribution) {
  TextbookRandom random;
  seedTextbookRandom(11, random);
  const int n = 2'000'000;
  std::vector<double> x(n);
  for (double& v : x) v = unitExponential(random);
  std::sort(x.begin(), x.end());
  double distance = 0;
  for (int i = 0; i < n; ++i) {
    const double F = 1.0 - std::exp(-x[i]);
    distance = std::max({distance, F - static_cast<double>(i) / n, static_cast<double>(i + 1) / n - F});
  }
  EXPECT_LT(distance * std::sqrt(static_cast<double>(n)), 1.63);
  for (double beyond : {0.01, 1.0, 7.7, 10.0}) {
    const double count = static_cast<double>(x.end() - std::upper_bound(x.begin(), x.end(), beyond));
    const double expected = n * std::exp(-beyond);
    EXPECT_NEAR(count, expected, 5 * std::sqrt(expected)) << "beyond " << beyond;
  }
}

VariantModel threeSources(Discipline d, WhenFull full, int capacity) {
  VariantModel m{};
  m.sourceCount = 3;
  m.interval[1] = erlangDistribution(2, 3.0);
  m.interval[2] = hyperexponentialDistribution(2.5, 2.0);
  m.interval[3] = uniformDistribution(1.0, 5.0);
  m.service = exponentialDistribution(1.0);
  m.capacity = capacity;
  m.discipline = d;
  m.whenFull = full;
  return m;
}

TEST(GeneralEngine, EveryRequestIsAccountedFor) {
  for (Discipline d : {Discipline::fifo, Discipline::lifo, Discipline::priority, Discipline::random}) {
    for (WhenFull full : {WhenFull::refuse, WhenFull::displaceNewest, WhenFull::displaceLowestPriority}) {
      for (int capacity : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << disciplineName(d) << ", " << whenFullName(full) << ", capacity "
                                        << capacity);
        static VariantRun run;
        startVariantRun(threeSources(d, full, capacity), 3, run);
        while (run.events < 300000) runVariantEvent(run);
        std::int64_t displaced = 0;
        for (int k = 0; k < 3; ++k) {
          const VariantTotals& t = run.totals.source[k];
          const std::int64_t inService = run.serviceEnd < 1e300 && run.inService == k ? 1 : 0;
          EXPECT_EQ(t.arrivals, t.served + t.refusals + t.displaced + static_cast<std::int64_t>(run.waiting[k]) +
                                    inService)
              << "source " << k + 1;
          displaced += t.displaced;
        }
        EXPECT_LE(run.waitingCount, capacity);
        if (full == WhenFull::refuse || capacity == 0) EXPECT_EQ(displaced, 0);
        if (full == WhenFull::displaceLowestPriority) EXPECT_EQ(run.totals.source[0].displaced, 0);
        if (full == WhenFull::displaceNewest && capacity > 0) {
          for (int k = 0; k < 3; ++k) EXPECT_EQ(run.totals.source[k].refusals, 0);
        }
        if (capacity > 0 && full != WhenFull::refuse) EXPECT_GT(displaced, 0);
      }
    }
  }
}

// Every source sends requests at its own rate over a long run (within 5
// standard deviations of a Poisson count, which bounds these renewal
// counts too) and model time never goes back, in two layouts of the
// arrival streams: Poisson sources of rates 1 to 5 sharing one stream beside
// an Erlang source (of the shared stream's arrivals each Poisson source also
// takes its share rate_k / 15, a binomial count); and 12 sources of every
// other kind, two constant ones of one interval (their arrivals tie), whose
// earliest arrival is kept on the winner tree.
TEST(GeneralEngine, SourcesSendAtTheirOwnRates) {
  VariantModel shared{};
  shared.sourceCount = 6;
  for (int k = 1; k <= 5; ++k) shared.interval[k] = exponentialDistribution(1.0 / k);
  shared.interval[6] = erlangDistribution(3, 0.5);
  VariantModel many{};
  many.sourceCount = 12;
  for (int k = 1; k <= 12; ++k) {
    const double mean = 0.5 + 0.25 * k;
    switch (k % 4) {
      case 0: many.interval[k] = erlangDistribution(2 + k / 4, mean); break;
      case 1: many.interval[k] = hyperexponentialDistribution(mean, 1.5); break;
      case 2: many.interval[k] = uniformDistribution(0.5 * mean, 1.5 * mean); break;
      default: many.interval[k] = constantDistribution(1.7); break;
    }
  }
  for (VariantModel* m : {&shared, &many}) {
    SCOPED_TRACE(testing::Message() << m->sourceCount << " sources");
    m->service = exponentialDistribution(0.05);
    m->capacity = 4;
    m->discipline = Discipline::fifo;
    m->whenFull = WhenFull::refuse;
    static VariantRun run;
    startVariantRun(*m, 5, run);
    bool forward = true;
    while (run.events < 4'000'000) {
      const double before = run.now;
      runVariantEvent(run);
      forward = forward && run.now >= before;
    }
    EXPECT_TRUE(forward);
    double fromShared = 0;
    for (int k = 0; k < 5; ++k) fromShared += static_cast<double>(run.totals.source[k].arrivals);
    for (int k = 0; k < m->sourceCount; ++k) {
      SCOPED_TRACE(testing::Message() << "source " << k + 1);
      const double arrivals = static_cast<double>(run.totals.source[k].arrivals);
      const double expected = run.now / m->interval[k + 1].mean;
      EXPECT_NEAR(arrivals, expected, 5 * std::sqrt(expected) + 1);
      if (m == &shared && k < 5) {
        const double p = (k + 1) / 15.0;
        EXPECT_NEAR(arrivals, fromShared * p, 5 * std::sqrt(fromShared * p * (1 - p)));
      }
    }
  }
}

struct Case {
  const char* name;
  VariantModel model;
};

VariantModel poisson(int n, double rate, Distribution service, int capacity, Discipline d, WhenFull full) {
  VariantModel m{};
  m.sourceCount = n;
  for (int k = 1; k <= n; ++k) m.interval[k] = exponentialDistribution((k + 1.0) / rate);
  m.service = service;
  m.capacity = capacity;
  m.discipline = d;
  m.whenFull = full;
  return m;
}

TEST(GeneralEngine, ExactValuesLieInsideTheIntervals) {
  Case cases[] = {
      {"M/M/1/4, two sources, fifo", poisson(2, 1.2, exponentialDistribution(1.0), 4, Discipline::fifo, WhenFull::refuse)},
      {"M/D/1/3, lifo", poisson(1, 1.5, constantDistribution(1.0), 3, Discipline::lifo, WhenFull::refuse)},
      {"M/E3/1/0, loss", poisson(2, 1.0, erlangDistribution(3, 1.0), 0, Discipline::fifo, WhenFull::refuse)},
      {"E2, H2 sources, E2 service, priority, displace lowest", threeSources(Discipline::priority,
                                                                             WhenFull::displaceLowestPriority, 3)},
      {"H2 service cv 2, random, displace newest",
       poisson(3, 1.0, hyperexponentialDistribution(1.0, 2.0), 3, Discipline::random, WhenFull::displaceNewest)},
      {"default sources, constant service, fifo", poisson(3, 1.0, constantDistribution(1.0), 4, Discipline::fifo,
                                                          WhenFull::refuse)},
      {"constant service, priority, displace lowest",
       poisson(2, 1.0, constantDistribution(1.0), 3, Discipline::priority, WhenFull::displaceLowestPriority)},
      {"hyperexponential source, constant service, no places",
       poisson(2, 1.0, constantDistribution(1.0), 0, Discipline::fifo, WhenFull::refuse)},
      {"Poisson and Erlang sources, random, displace lowest",
       poisson(3, 1.0, exponentialDistribution(0.9), 3, Discipline::random, WhenFull::displaceLowestPriority)},
      {"Erlang sources, E2 service, lifo, displace newest, 6 places (on levels)",
       poisson(3, 1.0, erlangDistribution(2, 1.0), 6, Discipline::lifo, WhenFull::displaceNewest)},
      {"Erlang source, H2 service, fifo, displace newest, 6 places (on levels)",
       poisson(3, 1.0, hyperexponentialDistribution(1.0, 1.5), 6, Discipline::fifo, WhenFull::displaceNewest)},
      {"Erlang source, constant service, fifo, displace newest, 5 places (embedded, places)",
       poisson(3, 1.0, constantDistribution(1.0), 5, Discipline::fifo, WhenFull::displaceNewest)},
  };
  cases[11].model.interval[1] = erlangDistribution(3, 2.0);
  cases[8].model.interval[2] = erlangDistribution(2, 3.0);
  cases[9].model.interval[1] = erlangDistribution(3, 2.0);
  cases[9].model.interval[3] = erlangDistribution(2, 4.0);
  cases[10].model.interval[2] = erlangDistribution(2, 3.0);
  cases[7].model.interval[1] = hyperexponentialDistribution(2.0, 2.5);
  cases[3].model.interval[3] = erlangDistribution(3, 3.0);  // phase-type, so it has exact values
  cases[3].model.service = erlangDistribution(2, 1.0);
  cases[5].model.interval[1] = erlangDistribution(3, 3.0 / 1.0);
  cases[5].model.interval[2] = erlangDistribution(3, 3.0 / 1.01);
  cases[5].model.interval[3] = erlangDistribution(3, 3.0 / 0.92);
  cases[5].model.service = constantDistribution(1.0 / 0.8);
  constexpr double kPrecision = 0.05;
  constexpr std::uint64_t kGuardCap = 100'000'000;
  int insideP = 0, intervalsP = 0, insideM = 0, intervalsM = 0;
  for (const Case& c : cases) {
    VariantSolution exact;
    solveVariant(c.model, exact);
    ASSERT_TRUE(exact.solved) << c.name << ": " << exact.reason;
    for (std::uint64_t seed : {21, 22, 23, 24}) {
      SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
      static VariantRun run;
      startVariantRun(c.model, seed, run);
      VariantEstimates e{};
      bool reached = false;
      while (!reached && run.events < kGuardCap) {
        runVariantEvent(run);
        reached = run.batchClosed && variantEstimates(run, e) &&
                  variantPrecisionReached(e, c.model.sourceCount, kPrecision);
      }
      ASSERT_TRUE(reached);
      for (int k = 0; k < c.model.sourceCount; ++k) {
        SCOPED_TRACE(testing::Message() << "source " << k + 1);
        const VariantSourceEstimate& s = e.source[k];
        ++intervalsP;
        insideP += std::fabs(s.P - exact.P[k]) <= s.halfWidthP;
        EXPECT_NEAR(s.P, exact.P[k], 4 * s.halfWidthP);
        if (c.model.capacity == 0) {
          EXPECT_EQ(s.M, 0.0);
          continue;
        }
        ++intervalsM;
        insideM += std::fabs(s.M - exact.M[k]) <= s.halfWidthM;
        EXPECT_NEAR(s.M, exact.M[k], 4 * s.halfWidthM);
        EXPECT_NEAR(s.T, exact.T[k], 4 * s.halfWidthT);
      }
      EXPECT_NEAR(e.U, exact.U, 4 * e.halfWidthU + 1e-9);
    }
  }
  std::printf("exact P inside the 95%% intervals: %d of %d; exact M: %d of %d\n", insideP, intervalsP, insideM,
              intervalsM);
  EXPECT_GE(insideP, 0.85 * intervalsP);
  EXPECT_GE(insideM, 0.85 * intervalsM);
}

}  // namespace
