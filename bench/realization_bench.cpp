// Speed of the realization event loop at device rate 100, where refusals are
// rare and a realization runs for 10^8 events and more. Runs the real
// runRealization through the headless backend (sources 100, 101, 92, a fixed
// time of day) until the scripted Esc arrives after a fixed number of polls,
// once with the live display and once with drawing switched off, and beside
// them the plain double model of the same algorithm with no display at all.
//
//   realization_bench [events]      (default 20000000)
//
// The three runs take turns, three rounds of them, and each figure is the
// best of its three, so a machine busy with other work for a while shows
// less in them and in their ratio.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

Measurement runEngine(std::uint64_t events, bool discardDrawing) {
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
  runRealization(abortFlag, 100.0L, lastRealization, gState);
  const double elapsed = seconds(start);
  setBackend(nullptr);
  screen().discardDrawing = false;
  return {backend.pollCount(), elapsed};
}

Measurement runPlain(std::uint64_t events) {
  PlainRealization plain;
  plain.sourceRate[1] = 100, plain.sourceRate[2] = 101, plain.sourceRate[3] = 92;
  plain.deviceRate = 100;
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

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t events = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  std::printf("realization at device rate 100, sources 100 101 92, %llu events\n",
              static_cast<unsigned long long>(events));
  const auto best = [](Measurement a, Measurement b) { return a.rate() >= b.rate() ? a : b; };
  Measurement plain = runPlain(events);
  Measurement live = runEngine(events, false);
  Measurement blind = runEngine(events, true);
  for (int round = 1; round < 3; ++round) {
    plain = best(plain, runPlain(events));
    live = best(live, runEngine(events, false));
    blind = best(blind, runEngine(events, true));
  }
  std::printf("%-34s %12s %10s %14s %8s\n", "", "events", "seconds", "events/s", "ratio");
  const auto row = [&](const char* name, const Measurement& m) {
    std::printf("%-34s %12llu %10.3f %14.0f %8.3f\n", name, static_cast<unsigned long long>(m.events), m.seconds,
                m.rate(), m.rate() / plain.rate());
  };
  row("plain double loop, no display", plain);
  row("runRealization, live display", live);
  row("runRealization, drawing discarded", blind);
  std::printf("points drawn per panel: %d %d %d\n", gState.display.pointCount[1], gState.display.pointCount[2],
              gState.display.pointCount[3]);
  return 0;
}
