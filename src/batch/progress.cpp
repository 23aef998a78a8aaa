// smo-batch's progress on stderr: the live bar of a running realization on a
// terminal, a line about every 10 seconds of it otherwise (a log file or a
// pipe), and one line per finished realization.
#include "batch/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "batch/export/real_text.h"

using Clock = SweepProgress::Clock;

namespace {

SharedSweepProgress* sharedSlot = nullptr;

}  // namespace

void shareSweepProgress(SharedSweepProgress* slot) { sharedSlot = slot; }

void startProgress(SweepProgress& progress, int realizations, std::uint64_t maxEvents) {
  progress = SweepProgress{};
  progress.live = ::isatty(STDERR_FILENO) == 1;
  progress.realizations = realizations;
  progress.step = 1;
  progress.maxEvents = maxEvents;
  progress.lineEvery = kProgressLineEvery;
  progress.stepStart = Clock::now();
  progress.lastShown = progress.stepStart;
  progress.shared = sharedSlot;
}

void clearBar(SweepProgress& progress) {
  if (!progress.barShown) return;
  std::fputs("\r\033[K", stderr);
  progress.barShown = false;
}

namespace {

// The largest of the six precision measures: the one the stopping rule waits for.
double largestMeasure(const OneBased<Real, 3>& relErrP, const OneBased<Real, 3>& relErrM, const char*& name,
                      int& source) {
  double largest = 0;
  name = "P";
  source = 1;
  for (int k = 1; k <= 3; ++k) {
    for (const bool p : {true, false}) {
      const double measure = p ? relErrP[k].value() : relErrM[k].value();
      if (measure > largest) {
        largest = measure;
        name = p ? "P" : "M";
        source = k;
      }
    }
  }
  return largest;
}

// At most ten times a second: the events so far, the largest measure and a
// bar of the estimated way to the rule. A measure falls about as
// 1 / sqrt(events), so a realization whose largest measure is w has run
// about (0.1 / w)² of the events it needs; with a cap, the bar shows the
// share of the cap when that is further.
void showBar(std::uint64_t events, const SimState& state, SweepProgress& progress, Clock::time_point now) {
  if (progress.barShown && now - progress.lastShown < std::chrono::milliseconds(100)) return;
  progress.lastShown = now;
  const char* name;
  int source;
  const double worst = largestMeasure(state.relErrP, state.relErrM, name, source);
  double done = worst > 0 ? std::min(1.0, (0.1 / worst) * (0.1 / worst)) : 1.0;
  if (progress.maxEvents != 0) done = std::max(done, static_cast<double>(events) / progress.maxEvents);
  char bar[21];
  const int filled = static_cast<int>(done * 20);
  for (int i = 0; i < 20; ++i) bar[i] = i < filled ? '#' : '.';
  bar[20] = '\0';
  std::fprintf(stderr, "\r\033[Krate %-8.8g [%s] %llu events  worst relErr%s%d %.3g", state.deviceRate.value(), bar,
               static_cast<unsigned long long>(events), name, source, worst);
  progress.barShown = true;
}

// Every lineEvery of a realization, a line a log keeps.
void showLine(std::uint64_t events, const SimState& state, SweepProgress& progress, Clock::time_point now) {
  if (now - progress.lastShown < progress.lineEvery) return;
  progress.lastShown = now;
  const char* name;
  int source;
  const double largest = largestMeasure(state.relErrP, state.relErrM, name, source);
  std::fprintf(stderr, "step %d/%d  rate %.12g  %llu events so far  largest measure relErr%s%d %.4g\n",
               progress.step, progress.realizations, state.deviceRate.value(),
               static_cast<unsigned long long>(events), name, source, largest);
}

}  // namespace

void showProgress(std::uint64_t events, const SimState& state, void* context) {
  SweepProgress& progress = *static_cast<SweepProgress*>(context);
  if (progress.shared != nullptr) {
    const char* name;
    int source;
    progress.shared->largest.store(largestMeasure(state.relErrP, state.relErrM, name, source), std::memory_order_relaxed);
    progress.shared->largestCode.store(source + (name[0] == 'M' ? 3 : 0), std::memory_order_relaxed);
    progress.shared->events.store(progress.eventsBefore + events, std::memory_order_relaxed);
  }
  const Clock::time_point now = Clock::now();
  if (progress.live) {
    showBar(events, state, progress, now);
  } else {
    showLine(events, state, progress, now);
  }
}

void reportStep(SweepProgress& progress, int step, Real rate, const BatchStep& s) {
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - progress.stepStart).count();
  progress.stepStart = now;
  progress.lastShown = now;
  progress.step = step + 1;
  progress.eventsBefore += s.events;
  if (progress.shared != nullptr) progress.shared->events.store(progress.eventsBefore, std::memory_order_relaxed);
  clearBar(progress);
  // The six measures are in results.csv; the line names the largest, so
  // that it stays under 100 columns.
  const char* name;
  int source;
  const double largest = largestMeasure(s.relErrP, s.relErrM, name, source);
  std::fprintf(stderr, "step %d/%d  rate %s  %llu events (%.3g/s)  largest relErr%s%d %.3g%s\n", step,
               progress.realizations, storedRealText(rate).c_str(), static_cast<unsigned long long>(s.events),
               seconds > 0 ? s.events / seconds : 0.0, name, source, largest, s.capped ? "  capped" : s.stopped ? "  stopped" : "");
}
