// Speed and memory of the exact solutions of model-file variants
// (theory/variant_chain.h): the chain on levels (lifo, fifo displacing the
// newest), the sparse chain (fifo on the total, priority on counts, lifo on
// words for one source), and the embedded chain of constant service (on
// words, counts, or the totals with tagged places). Each
// solve is repeated for at least a fifth of a second (at least twice) and
// the best time is printed with the states, P and M of source 1 and the
// peak resident memory of the process so far; with "words", last-in
// first-out is also solved on the word of sources where that fits, with the
// largest relative difference of P, M and T between the two methods. The
// sparse chains come last, as their memory is the largest.
//
//   variant_exact_bench [words]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "theory/variant_chain.h"

namespace {

using Clock = std::chrono::steady_clock;

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Sources 1..3 of Erlang-3 intervals of rates 0.3, 0.2, 0.25 (the textbook
// model's shape), then Poisson sources of rate 0.1 up to `sources`; the
// service of mean `mean`.
VariantModel model(int sources, Distribution service, int capacity, Discipline d, WhenFull full = WhenFull::refuse) {
  VariantModel m{};
  m.sourceCount = sources;
  const double rate[] = {0.3, 0.2, 0.25};
  for (int k = 1; k <= sources; ++k)
    m.interval[k] = k <= 3 ? erlangDistribution(3, 1 / rate[k - 1]) : exponentialDistribution(10.0);
  m.service = service;
  m.capacity = capacity;
  m.discipline = d;
  m.whenFull = full;
  return m;
}

VariantModel poisson(int sources, Distribution service, int capacity, Discipline d, WhenFull full = WhenFull::refuse) {
  VariantModel m = model(sources, service, capacity, d, full);
  for (int k = 1; k <= sources; ++k) m.interval[k] = exponentialDistribution(sources / 0.8);
  return m;
}

double best(void (*solve)(const VariantModel&, VariantSolution&), const VariantModel& m, VariantSolution& s) {
  double fastest = 1e300, spent = 0;
  for (int round = 0; round < 2 || spent < 0.2; ++round) {
    const Clock::time_point start = Clock::now();
    solve(m, s);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    fastest = std::min(fastest, elapsed);
    spent += elapsed;
    if (!s.solved) break;
  }
  return fastest;
}

double relative(double a, double b) { return b == 0 ? std::abs(a) : std::abs(a - b) / std::abs(b); }

void row(const char* title, const VariantModel& m, bool words) {
  VariantSolution s;
  const double seconds = best(solveVariant, m, s);
  if (!s.solved) {
    std::printf("%-58s not solved: %s\n", title, s.reason.c_str());
    return;
  }
  std::printf("%-58s %9.0f %10.4f %12.5e %12.5e %8.0f", title, s.states, seconds, s.P[0], s.M[0], peakMegabytes());
  if (words) {
    VariantSolution w;
    const double wordSeconds = best(solveVariantOnWords, m, w);
    if (w.solved) {
      double worst = 0;
      for (int k = 0; k < m.sourceCount; ++k)
        worst = std::max({worst, relative(s.P[k], w.P[k]), relative(s.M[k], w.M[k]), relative(s.T[k], w.T[k])});
      std::printf("  words %9.0f %9.4f s, differ %.1e", w.states, wordSeconds, worst);
    }
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool words = argc > 1 && std::strcmp(argv[1], "words") == 0;
  std::printf("%-58s %9s %10s %12s %12s %8s\n", "variant (sources; service; places; rule)", "states", "s/solve", "P1",
              "M1", "peak MB");
  const Distribution exp1 = exponentialDistribution(1.0), erlang2 = erlangDistribution(2, 1.0);
  const Distribution h2 = hyperexponentialDistribution(1.0, 2.0), constant = constantDistribution(1.0);
  const Discipline lifo = Discipline::lifo, fifo = Discipline::fifo;
  row("3 Erlang-3; exponential; 4; lifo", model(3, exp1, 4, lifo), words);
  row("3 Erlang-3; exponential; 7; lifo", model(3, exp1, 7, lifo), words);
  row("3 Erlang-3; exponential; 64; lifo", model(3, exp1, 64, lifo), false);
  row("3 Erlang-3; Erlang-2; 64; lifo", model(3, erlang2, 64, lifo), false);
  row("3 Erlang-3; Erlang-2; 64; lifo displacing the newest", model(3, erlang2, 64, lifo, WhenFull::displaceNewest),
      false);
  row("3 Erlang-3; Erlang-2; 64; fifo displacing the newest", model(3, erlang2, 64, fifo, WhenFull::displaceNewest),
      false);
  row("3 Erlang-3; Erlang-2; 64; fifo", model(3, erlang2, 64, fifo), false);
  row("3 Erlang-3, 1 Poisson; H2; 64; lifo", model(4, h2, 64, lifo), false);
  row("3 Erlang-3, 1 Poisson; Erlang-4; 64; lifo", model(4, erlangDistribution(4, 1.0), 64, lifo), false);
  row("3 Erlang-3, 1 Poisson; Erlang-6; 64; lifo", model(4, erlangDistribution(6, 1.0), 64, lifo), false);
  row("16 Poisson; exponential; 64; lifo", poisson(16, exp1, 64, lifo), false);
  VariantModel four = model(4, erlang2, 64, lifo);
  four.interval[4] = erlangDistribution(3, 10.0);
  row("4 Erlang-3; Erlang-2; 64; lifo", four, false);
  four.service = erlangDistribution(6, 1.0);
  row("4 Erlang-3; Erlang-6; 64; lifo (the largest levels taken)", four, false);
  row("3 Erlang-3, 1 Poisson; constant; 4; priority displ. lowest",
      model(4, constant, 4, Discipline::priority, WhenFull::displaceLowestPriority), false);
  row("3 Erlang-3, 1 Poisson; constant; 3; fifo displ. newest", model(4, constant, 3, fifo, WhenFull::displaceNewest),
      false);
  row("2 Poisson; constant; 40; priority", poisson(2, constant, 40, Discipline::priority), false);
  row("3 Erlang-3, 1 Poisson; constant; 7; lifo (embedded places)", model(4, constant, 7, lifo), false);
  row("3 Erlang-3, 1 Poisson; constant; 64; lifo displ. newest", model(4, constant, 64, lifo, WhenFull::displaceNewest),
      false);
  row("3 Erlang-3, 1 Poisson; constant; 64; fifo displ. newest", model(4, constant, 64, fifo, WhenFull::displaceNewest),
      false);
  VariantModel fourConstant = model(4, constant, 40, lifo);
  fourConstant.interval[4] = erlangDistribution(3, 10.0);
  row("4 Erlang-3; constant; 40; lifo (embedded places)", fourConstant, false);
  for (int places : {5, 6, 7}) {
    char title[80];
    std::snprintf(title, sizeof title, "3 Erlang-3, 1 Poisson; constant; %d; random", places);
    row(title, model(4, constant, places, Discipline::random), false);
  }
  row("3 Erlang-3; exponential; 10; priority", model(3, exp1, 10, Discipline::priority), false);
  row("3 Erlang-3; exponential; 30; priority", model(3, exp1, 30, Discipline::priority), false);
  row("3 Poisson; Erlang-2; 60; priority", poisson(3, erlang2, 60, Discipline::priority), false);
  return 0;
}
