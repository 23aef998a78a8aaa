// Speed of the textbook engine beside the program's own engine, in the same
// run: both realizations at device rate 100 with sources 100, 101, 92 and
// the live display through the headless backend, each stopped by a scripted
// Esc after a fixed number of events (the textbook one with a precision it
// never reaches), and the bare textbook event step with no display.
//
//   textbook_bench [events]      (default 20000000)
//
// The runs take turns, three rounds, and each figure is the best of three.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/framebuffer.h"
#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "sim/realization.h"
#include "sim/sim_state.h"
#include "sim/textbook_realization.h"
#include "textbook/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Measurement {
  std::uint64_t events;
  double seconds;
  double rate() const { return events / seconds; }
};

SimState gState;  // program-level, like the program's own

Measurement runWindowed(std::uint64_t events, bool textbook) {
  HeadlessBackend backend;
  backend.setTimeOfDay({12, 34, 56, 78});
  backend.pressKey(kKeyEsc, events);  // the Esc is seen at the events-th poll
  setBackend(&backend);
  gState = SimState{};
  setSourceRates(100.0L, 101.0L, 92.0L, gState);
  gState.display.awaitStart = 0;
  resetStatistics(gState);
  TextbookSettings settings = defaultTextbookSettings();
  settings.precision = 1e-12;
  settings.seedGiven = true;
  settings.seed = 1;
  bool abortFlag = false;
  bool lastRealization = false;
  const Clock::time_point start = Clock::now();
  if (textbook) {
    runTextbookRealization(abortFlag, 100.0L, lastRealization, gState, settings);
  } else {
    runRealization(abortFlag, 100.0L, lastRealization, gState);
  }
  const double elapsed = seconds(start);
  setBackend(nullptr);
  return {backend.pollCount(), elapsed};
}

Measurement runBare(std::uint64_t events) {
  static TextbookRun run;
  const Clock::time_point start = Clock::now();
  startTextbookRun(defaultTextbookModel(100.0), 1, run);
  while (run.events < events) runTextbookEvent(run);
  const double elapsed = seconds(start);
  if (run.totals[1].arrivals == -1) std::puts("");  // keeps the loop
  return {run.events, elapsed};
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t events = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  std::printf("realizations at device rate 100, sources 100 101 92, %llu events\n",
              static_cast<unsigned long long>(events));
  const auto best = [](Measurement a, Measurement b) { return a.rate() >= b.rate() ? a : b; };
  Measurement program = runWindowed(events, false);
  Measurement textbook = runWindowed(events, true);
  Measurement bare = runBare(events);
  for (int round = 1; round < 3; ++round) {
    program = best(program, runWindowed(events, false));
    textbook = best(textbook, runWindowed(events, true));
    bare = best(bare, runBare(events));
  }
  std::printf("%-40s %12s %10s %14s %8s\n", "", "events", "seconds", "events/s", "ratio");
  const auto row = [&](const char* name, const Measurement& m) {
    std::printf("%-40s %12llu %10.3f %14.0f %8.3f\n", name, static_cast<unsigned long long>(m.events), m.seconds,
                m.rate(), m.rate() / program.rate());
  };
  row("runRealization (program's model), live", program);
  row("runTextbookRealization, live", textbook);
  row("textbook event step, no display", bare);
  return 0;
}
