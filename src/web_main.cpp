// The program in a web browser: the web backend behind the platform
// services, the files in the browser's storage (the page mounts it at
// /smo and keeps it), then start-up and the main menu until "Выход", as in
// the window. The page talks to the program through the functions below.
//
// With the arguments --web-bench EVENTS ROUNDS the page's benchmark runs
// instead: one realization at device rate 100 (sources 100, 101, 92, the
// time of day fixed at 12:34:56.78) through the headless backend and one
// live on the page through this backend, each stopped by an Esc after
// EVENTS keyboard polls, ROUNDS times in turn; it prints the median events
// per second of each.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/framebuffer.h"
#include "platform/headless_backend.h"
#include "platform/web_backend.h"
#include "shell/program.h"
#include "shell/program_options.h"
#include "sim/realization.h"
#include "sim/sim_state.h"

namespace {

WebBackend backend;

// One realization at device rate 100 through `through` until the Esc that
// comes after about `polls` polls (one poll an event); gives the events per
// second up to that Esc.
double benchRealization(Backend& through, std::uint64_t polls, HeadlessBackend* headless) {
  if (headless == nullptr) backend.escAfterPolls(polls);
  setBackend(&through);
  SimState& state = program.simState;
  state = SimState{};
  setSourceRates(100.0L, 101.0L, 92.0L, state);
  state.display.awaitStart = 0;  // no start prompt: nobody presses Enter here
  resetStatistics(state);
  bool abortFlag = false;
  bool lastRealization = false;
  const double start = emscripten_get_now();
  runRealization(abortFlag, Real(100), lastRealization, state);
  // The headless backend passes the early-exit tone in virtual time; the
  // page waits it out, after the Esc.
  const double end = headless != nullptr ? emscripten_get_now() : backend.escQueuedMs();
  const double events = headless != nullptr ? static_cast<double>(headless->pollCount())
                                            : static_cast<double>(backend.pollsSeen());
  return events / ((end - start) / 1000);
}

double median(std::vector<double> rates) {
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

// The two runs take turns, round after round, and each figure is the median
// of its rounds, so other work on the machine moves them little.
int runBenchmark(std::uint64_t polls, int rounds) {
  backend.fixClock({12, 34, 56, 78});
  backend.openDisplay();
  std::vector<double> headlessRates, pageRates;
  for (int round = 0; round < rounds; ++round) {
    HeadlessBackend headless;
    headless.setTimeOfDay({12, 34, 56, 78});
    headless.pressKey(kKeyEsc, polls);
    headless.setDefaultKey(kKeyEnter);
    headlessRates.push_back(benchRealization(headless, polls, &headless));
    pageRates.push_back(benchRealization(backend, polls, nullptr));
    std::printf("round %d: headless %.0f page %.0f\n", round + 1, headlessRates.back(), pageRates.back());
  }
  std::printf("smo-bench headless %.0f\n", median(headlessRates));
  std::printf("smo-bench page %.0f\n", median(pageRates));
  return 0;
}

}  // namespace

extern "C" {

// A key code typed on the page, with the Latin key it was typed on
// (keyboard.h; 0 for none).
EMSCRIPTEN_KEEPALIVE void smo_web_key(int code, int latinKey) {
  backend.queueKey(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(latinKey));
}

// A character typed on the page (a Unicode code point): its CP866 code, or
// nothing for a character CP866 lacks.
EMSCRIPTEN_KEEPALIVE void smo_web_char(int codePoint, int latinKey) {
  std::string utf8;
  const auto c = static_cast<std::uint32_t>(codePoint);
  if (c < 0x80) {
    utf8 += static_cast<char>(c);
  } else if (c < 0x800) {
    utf8 += static_cast<char>(0xC0 | (c >> 6));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (c >> 12));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    return;
  }
  const std::string code = toCp866(utf8);
  if (code.size() != 1 || (code[0] == '?' && c != '?')) return;
  backend.queueKey(static_cast<std::uint8_t>(code[0]), static_cast<std::uint8_t>(latinKey));
}

// The clock stands at this time of day (the page's clock parameter).
EMSCRIPTEN_KEEPALIVE void smo_web_fix_clock(int hours, int minutes, int seconds, int hundredths) {
  backend.fixClock({static_cast<std::uint16_t>(hours), static_cast<std::uint16_t>(minutes),
                    static_cast<std::uint16_t>(seconds), static_cast<std::uint16_t>(hundredths)});
}

// For the page's tests: how many blocking key reads have begun, the tones
// sounded (frequency and milliseconds in turn) and their count.
EMSCRIPTEN_KEEPALIVE std::uint32_t smo_web_waits() { return backend.waitsBegun(); }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* smo_web_tones() { return backend.toneRecord(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t smo_web_tone_count() { return backend.toneCount(); }

}  // extern "C"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--web-bench") == 0)
    return runBenchmark(std::strtoull(argv[2], nullptr, 10), std::max(1, std::atoi(argv[3])));
  ProgramOptions options;
  int exitStatus = 0;
  if (!readProgramOptions(argc, argv, std::cout, std::cerr, exitStatus, options)) return exitStatus;
  applyProgramOptions(options, program);
  // The files live in the folder the page keeps in the browser's storage.
  if (chdir("/smo") != 0) std::fputs("smo: the browser's storage is not there; the files will not be kept\n", stderr);
  setBackend(&backend);
  return runProgram();
}
