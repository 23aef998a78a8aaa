// Speed of a realization shown live in the window against the same
// realization through the headless backend, in one process: the real
// runRealization at device rates 100 and 200 (sources 100, 101, 92, a fixed
// time of day), ended after a fixed number of events, with every poll of the
// keyboard and every frame the window presents on the way.
//
//   window_bench [events [rounds]]      (default 20000000 events, 5 rounds)
//
// It needs a desktop (bench/window_bench.sh starts a virtual one); the
// window takes the scale the desktop gives it, as in the program. The two
// runs of a device rate take turns, round after round, each figure is the
// median of its rounds, and the ratio is the window's events per second
// over the headless backend's.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "platform/sdl_backend.h"
#include "sim/realization.h"
#include "sim/sim_state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr TimeOfDay kTimeOfDay{12, 34, 56, 78};

// The window as the program has it, except that nobody sits at it: the
// question after the realization is answered "no" at once, the tone of the
// early-exit message is neither sounded nor waited for, and the clock shows
// the same time of day as the headless run's, so both run the same events.
class UnattendedWindow : public SdlBackend {
 public:
  std::uint8_t readKey() override { return 'n'; }
  std::uint8_t latinKeyOfLastRead() override { return 'n'; }
  void sound(unsigned) override {}
  void delay(unsigned) override {}
  TimeOfDay timeOfDay() override { return kTimeOfDay; }
};

struct Measurement {
  std::uint64_t events;
  double seconds;
  double rate() const { return events / seconds; }
};

SimState gState;  // program-level, like the program's own

Measurement runThrough(Backend& backend, std::uint64_t events, double deviceRate) {
  setBackend(&backend);
  gState = SimState{};
  setSourceRates(100.0L, 101.0L, 92.0L, gState);
  gState.display.awaitStart = 0;  // no start prompt: nobody presses Enter here
  resetStatistics(gState);
  realizationWatch.maxEvents = events;
  bool abortFlag = false;
  bool lastRealization = false;
  const Clock::time_point start = Clock::now();
  runRealization(abortFlag, deviceRate, lastRealization, gState);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  realizationWatch.maxEvents = 0;
  setBackend(nullptr);
  return {realizationWatch.events, elapsed};
}

// The median of the rounds' rates, as a measurement of the median run.
Measurement median(std::vector<Measurement> runs) {
  std::sort(runs.begin(), runs.end(), [](const Measurement& a, const Measurement& b) { return a.rate() < b.rate(); });
  return runs[runs.size() / 2];
}

// The window the backend opened, its renderer and its whole-number scale.
void describeWindow() {
  SDL_Window* window = nullptr;
  for (Uint32 id = 1; id < 64 && window == nullptr; ++id) window = SDL_GetWindowFromID(id);
  if (window == nullptr) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_Rect desktop{};
  SDL_GetDisplayBounds(0, &desktop);
  SDL_RendererInfo info{};
  const char* renderer = "?";
  if (SDL_Renderer* r = SDL_GetRenderer(window); r != nullptr && SDL_GetRendererInfo(r, &info) == 0) renderer = info.name;
  std::printf("desktop %dx%d, window %dx%d (scale %d), video driver %s, renderer %s\n", desktop.w, desktop.h, width,
              height, width / kScreenWidth, SDL_GetCurrentVideoDriver(), renderer);
}

void benchmark(UnattendedWindow& window, std::uint64_t events, int rounds, double deviceRate) {
  std::printf("\nrealization at device rate %g, sources 100 101 92, %llu events, median of %d rounds\n", deviceRate,
              static_cast<unsigned long long>(events), rounds);
  std::vector<Measurement> headless, windowed;
  for (int round = 0; round < rounds; ++round) {
    HeadlessBackend blind;
    blind.setTimeOfDay(kTimeOfDay);
    blind.setDefaultKey('n');
    // Which backend goes first alternates, so neither always finds the
    // caches as the other left them.
    if (round % 2 == 0) {
      headless.push_back(runThrough(blind, events, deviceRate));
      windowed.push_back(runThrough(window, events, deviceRate));
    } else {
      windowed.push_back(runThrough(window, events, deviceRate));
      headless.push_back(runThrough(blind, events, deviceRate));
    }
  }
  const Measurement reference = median(headless);
  std::printf("%-24s %12s %10s %14s %8s\n", "", "events", "seconds", "events/s", "ratio");
  const auto row = [&](const char* name, const Measurement& m) {
    std::printf("%-24s %12llu %10.3f %14.0f %8.3f\n", name, static_cast<unsigned long long>(m.events), m.seconds,
                m.rate(), m.rate() / reference.rate());
  };
  row("headless backend", reference);
  row("window", median(windowed));
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t events = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  UnattendedWindow window;
  window.openDisplay();
  describeWindow();
  for (double deviceRate : {100.0, 200.0}) benchmark(window, events, rounds, deviceRate);
  window.closeDisplay();
  return 0;
}
