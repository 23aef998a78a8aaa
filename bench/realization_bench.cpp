// Speed of the realization event loop at device rates 100 and 200, where
// refusals are rare and a realization runs for 10^8 events and more. Runs the
// real runRealization through the headless backend (sources 100, 101, 92, a
// fixed time of day) until the scripted Esc arrives after a fixed number of
// polls, once with the live display and once with drawing switched off, and
// beside them the plain double model of the same algorithm with no display.
//
//   realization_bench [events [rounds]]      (default 20000000 events, 5 rounds)
//
// The three runs of a device rate take turns, round after round, and each
// figure is the median of its rounds, so a machine busy with other work for
// a while moves the figures and their ratio little. The ratio is each run's
// events per second over the plain loop's.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "plain_realization.h"
#include "platform/framebuffer.h"
#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "sim/realization.h"
#include "sim/sim_state.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Measurement {
  std::uint64_t events;
  double seconds;
  double rate() const { return events / seconds; }
};

SimState gState;  // program-level, like the program's own

Measurement runEngine(std::uint64_t events, double deviceRate, bool discardDrawing) {
  HeadlessBackend backend;
  backend.setTimeOfDay({12, 34, 56, 78});
  backend.pressKey(kKeyEsc, events);  // the Esc is seen at the events-th poll
  setBackend(&backend);
  screen().discardDrawing = discardDrawing;
  gState = SimState{};
  setSourceRates(100.0L, 101.0L, 92.0L, gState);
  gState.display.awaitStart = 0;  // no start prompt: nobody presses Enter here
  resetStatistics(gState);
  bool abortFlag = false;
  bool lastRealization = false;
  const Clock::time_point start = Clock::now();
  runRealization(abortFlag, deviceRate, lastRealization, gState);
  const double elapsed = seconds(start);
  setBackend(nullptr);
  screen().discardDrawing = false;
  return {backend.pollCount(), elapsed};
}

Measurement runPlain(std::uint64_t events, double deviceRate) {
  PlainRealization plain;
  plain.sourceRate[1] = 100, plain.sourceRate[2] = 101, plain.sourceRate[3] = 92;
  plain.deviceRate = deviceRate;
  // The seed the engine gets from 12:34:56.78.
  const Clock::time_point start = Clock::now();
  plain.start((56u * 256u + 78u) * 65536u + (12u * 256u + 34u));
  std::uint64_t done = 0;
  bool converged = false;
  while (done < events && !converged) {
    converged = plain.event();
    ++done;
  }
  const double elapsed = seconds(start);
  // Keep the result alive so the loop is not optimised away.
  if (plain.arrivals[1] == -1) std::puts("");
  return {done, elapsed};
}

// The median of the rounds' rates, as a measurement of the median run.
Measurement median(std::vector<Measurement> runs) {
  std::sort(runs.begin(), runs.end(), [](const Measurement& a, const Measurement& b) { return a.rate() < b.rate(); });
  return runs[runs.size() / 2];
}

void benchmark(std::uint64_t events, int rounds, double deviceRate) {
  std::printf("\nrealization at device rate %g, sources 100 101 92, %llu events, median of %d rounds\n", deviceRate,
              static_cast<unsigned long long>(events), rounds);
  std::vector<Measurement> plain, live, blind;
  for (int round = 0; round < rounds; ++round) {
    plain.push_back(runPlain(events, deviceRate));
    live.push_back(runEngine(events, deviceRate, false));
    blind.push_back(runEngine(events, deviceRate, true));
  }
  const Measurement reference = median(plain);
  std::printf("%-34s %12s %10s %14s %8s\n", "", "events", "seconds", "events/s", "ratio");
  const auto row = [&](const char* name, const Measurement& m) {
    std::printf("%-34s %12llu %10.3f %14.0f %8.3f\n", name, static_cast<unsigned long long>(m.events), m.seconds,
                m.rate(), m.rate() / reference.rate());
  };
  row("plain double loop, no display", reference);
  row("runRealization, live display", median(live));
  row("runRealization, drawing discarded", median(blind));
  std::printf("points drawn per panel: %lld %lld %lld\n", static_cast<long long>(gState.display.pointCount[1]),
              static_cast<long long>(gState.display.pointCount[2]), static_cast<long long>(gState.display.pointCount[3]));
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t events = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  for (double deviceRate : {100.0, 200.0}) benchmark(events, rounds, deviceRate);
  return 0;
}
