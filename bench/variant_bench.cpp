// Speed of the general textbook engine (textbook/general_engine.h) beside
// today's three-source engine (textbook/engine.h) on the default system:
// sources of Erlang-3 intervals at phase rates 100, 101, 92, device rate
// 100, four places, last-in first-out; then the same sources under other
// variants, and 16 Poisson and 16 Erlang-3 sources. Bare event steps, no
// display, seed 1.
//
//   variant_bench [events]      (default 20000000)
//
// The runs take turns, three rounds, and each figure is the best of three;
// the ratio is to today's engine.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "textbook/engine.h"
#include "textbook/general_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Times one run of the three-source engine, start-up included, and returns events per second. The
// run object is static and shared by the rounds, so the loop relies on startTextbookRun to bring
// run.events back to the beginning.
double todayRate(std::uint64_t events) {
  static TextbookRun run;
  const Clock::time_point start = Clock::now();
  startTextbookRun(defaultTextbookModel(100.0), 1, run);
  while (run.events < events) runTextbookEvent(run);
  const double elapsed = seconds(start);
  // Reading a total after the clock has stopped keeps the loop's result in use, so the optimiser
  // can't drop the work.
  if (run.totals[1].arrivals == -1) std::puts("");
  return events / elapsed;
}

// Same procedure as todayRate, with the same seed number and the start inside the timed span, so
// that the two rates can be divided by each other.
double variantRate(const VariantModel& model, std::uint64_t events) {
  static VariantRun run;
  const Clock::time_point start = Clock::now();
  startVariantRun(model, 1, run);
  while (run.events < events) runVariantEvent(run);
  const double elapsed = seconds(start);
  if (run.totals.source[0].arrivals == -1) std::puts("");
  return events / elapsed;
}

// Sources are numbered from 1, so interval[0] stays at its zeroed value.
VariantModel defaultVariant() {
  VariantModel m{};
  m.sourceCount = 3;
  const double phaseRate[] = {100.0, 101.0, 92.0};
  // The second argument is the mean of the whole interval, not of a phase: at phase rate 100 it is
  // 3 / 100 = 0.03, three phases of 0.01 each.
  for (int k = 1; k <= 3; ++k) m.interval[k] = erlangDistribution(3, 3.0 / phaseRate[k - 1]);
  // A constant 0.01 is 1 / 100, the device rate todayRate passes to its model.
  m.service = constantDistribution(0.01);
  m.capacity = 4;
  m.discipline = Discipline::lifo;
  m.whenFull = WhenFull::refuse;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t events = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  struct Case {
    const char* name;
    VariantModel model;
  };
  // The size 7 is repeated in best and in both loops over the cases; change them together.
  Case cases[7];
  cases[0] = {"default system, general engine", defaultVariant()};
  cases[1] = {"exponential service", defaultVariant()};
  // The service mean stays 0.01 in every case, so the variants differ in the shape of the service
  // and not in its average load.
  cases[1].model.service = exponentialDistribution(0.01);
  cases[2] = {"erlang-2 service, fifo", defaultVariant()};
  cases[2].model.service = erlangDistribution(2, 0.01);
  cases[2].model.discipline = Discipline::fifo;
  cases[3] = {"hyperexponential service cv 2, priority", defaultVariant()};
  cases[3].model.service = hyperexponentialDistribution(0.01, 2.0);
  cases[3].model.discipline = Discipline::priority;
  cases[4] = {"exponential service, random, displace", defaultVariant()};
  cases[4].model.service = exponentialDistribution(0.01);
  cases[4].model.discipline = Discipline::random;
  cases[4].model.whenFull = WhenFull::displaceLowestPriority;
  cases[5] = {"16 exponential sources, exp. service", defaultVariant()};
  cases[5].model.sourceCount = 16;
  // Each source has mean interval 0.16, so the sixteen together bring 16 / 0.16 = 100 requests per
  // unit of time, close to the default's 293 / 3 = 97.7.
  for (int k = 1; k <= 16; ++k) cases[5].model.interval[k] = exponentialDistribution(16.0 / 100.0);
  cases[5].model.service = exponentialDistribution(0.01);
  // Copied after case 5 is complete, so it inherits the 16 sources and the exponential service;
  // the next loop replaces just the intervals, keeping their mean.
  cases[6] = {"16 erlang-3 sources, exp. service", cases[5].model};
  for (int k = 1; k <= 16; ++k) cases[6].model.interval[k] = erlangDistribution(3, 16.0 / 100.0);

  double today = 0;
  double best[7] = {};
  for (int round = 0; round < 3; ++round) {
    const double t = todayRate(events);
    today = t > today ? t : today;
    for (int c = 0; c < 7; ++c) {
      const double r = variantRate(cases[c].model, events);
      best[c] = r > best[c] ? r : best[c];
    }
  }
  std::printf("bare event steps, %llu events each, seed 1\n", static_cast<unsigned long long>(events));
  std::printf("%-44s %14s %8s\n", "", "events/s", "ratio");
  std::printf("%-44s %14.0f %8.3f\n", "today's engine, default system", today, 1.0);
  // A ratio above 1 means the general engine ran that case faster than today's engine ran the
  // default system.
  for (int c = 0; c < 7; ++c) std::printf("%-44s %14.0f %8.3f\n", cases[c].name, best[c], best[c] / today);
  return 0;
}
