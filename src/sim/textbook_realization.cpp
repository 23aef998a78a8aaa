// The textbook realization in the program: start, the event loop with its
// live plot, keyboard poll, stopping rule and watch, and the same closing
// as the program's own realization. The loop allocates nothing and calls
// the window system only through the keyboard poll and the plot, as the
// program's own loop does.
#include "sim/textbook_realization.h"

#include <bit>
#include <cstdint>

#include "display/prompts.h"
#include "display/realization_screen.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "sim/realization.h"
#include "textbook/engine.h"

TextbookOutcome lastTextbookRealization;

// Hundredths of a second since midnight.
std::uint64_t clockSeed(const TimeOfDay& time) {
  return ((std::uint64_t{time.hours} * 60 + time.minutes) * 60 + time.seconds) * 100 + time.hundredths;
}

std::uint64_t realizationSeed(std::uint64_t seed, Real deviceRate) {
  std::uint64_t mix = seed ^ std::bit_cast<std::uint64_t>(deviceRate.value());
  splitMix64(mix);
  return splitMix64(mix);
}

OneBased<double, 3> sourceRatesOf(const SimState& state) {
  OneBased<double, 3> rates;
  for (int k = 1; k <= 3; ++k) rates[k] = state.sourceRate[k].value();
  return rates;
}

namespace {

// The estimates into the state, where the screen, the sweep and the log
// read them.
void publishEstimates(const EstimatesBySource& estimates, SimState& state) {
  for (int k = 1; k <= 3; ++k) {
    state.P[k] = estimates[k].P;
    state.M[k] = estimates[k].M;
    state.relErrP[k] = estimates[k].relErrP;
    state.relErrM[k] = estimates[k].relErrM;
  }
}

// The end of the run: P and M over everything the run saw (the stopping
// rule is met only as a batch closes, so then that is the complete batches),
// the precision as the batches last gave it, and the totals.
void publishTotals(const TextbookRun& run, SimState& state) {
  for (int k = 1; k <= 3; ++k) {
    state.P[k] = runningRefusalShare(run, k);
    state.M[k] = runningMeanWait(run, k);
    lastTextbookRealization.estimates[k].P = runningRefusalShare(run, k);
    lastTextbookRealization.estimates[k].M = runningMeanWait(run, k);
    state.arrivals[k] = run.totals[k].arrivals;
    state.refusals[k] = run.totals[k].refusals;
    if (run.totals[k].arrivals != 0) realizationWatch.statsUpdated[k] = true;
  }
  lastTextbookRealization.totals = run.totals;
  state.modelTime = run.now;
}

}  // namespace

void runTextbookRealization(bool& abortFlag, Real deviceRate, bool& lastRealizationFlag, SimState& state,
                            const TextbookSettings& settings) {
  RealizationWatch& watch = realizationWatch;
  watch.events = 0;
  watch.capped = false;
  for (int s = 1; s <= 3; ++s) watch.statsUpdated[s] = false;
  lastTextbookRealization = TextbookOutcome{};

  const TextbookModel model = textbookModelOf(settings, deviceRate.value(), sourceRatesOf(state));
  if (!textbookModelUsable(model) || !(settings.precision > 0)) {
    // Nothing to run: ends as one the user stopped, with the early-exit
    // message, and nothing is logged.
    abortFlag = true;
    showEarlyExit();
    return;
  }

  std::uint8_t key = 1;
  abortFlag = false;
  state.deviceRate = deviceRate;
  TextbookRun run;
  const std::uint64_t seed = settings.seedGiven ? settings.seed : clockSeed(GetTime());
  startTextbookRun(model, realizationSeed(seed, deviceRate), run);
  std::uint64_t cap = watch.maxEvents;
  if (settings.maxEvents != 0 && (cap == 0 || settings.maxEvents < cap)) cap = settings.maxEvents;
  state.modelTime = 0.0L;
  // No interval until the first batches are complete: the labels say so
  // rather than show the previous realization's precision.
  for (int k = 1; k <= 3; ++k) state.relErrP[k] = state.relErrM[k] = kUnformedRelErr;
  clearPlotCounters(state.display);
  drawRealizationScreen(deviceRate, state.display);
  OneBased<std::int64_t, 3> plotMark{{1, 1, 1}};

  bool done = false;
  while (!done) {
    runTextbookEvent(run);
    if (run.batchClosed) {
      EstimatesBySource estimates;
      if (textbookEstimates(run, estimates)) {
        lastTextbookRealization.estimates = estimates;
        publishEstimates(estimates, state);
        for (int k = 1; k <= 3; ++k) watch.statsUpdated[k] = true;
        if (precisionReached(estimates, settings.precision)) done = true;
      }
    }

    // One point per source whenever its arrivals reach the next multiple of
    // 4, showing its running refusal share.
    const int k = run.arrivedSource;
    if (k != 0 && run.totals[k].arrivals >= 4 * plotMark[k]) {
      ++plotMark[k];
      state.P[k] = runningRefusalShare(run, k);
      plotRealizationPoint(static_cast<std::int16_t>(k), state.P[k], state.relErrM[k], state.relErrP[k],
                           state.display);
    }

    if (KeyPressed()) key = ReadKey();
    if (key == kKeyEsc) {
      done = true;
      abortFlag = true;
    }

    if (cap != 0 && run.events >= cap && !done) {
      done = true;
      watch.capped = true;
    }
    if (watch.progress != nullptr && run.events % kWatchProgressEvents == 0) {
      publishTotals(run, state);
      watch.progress(run.events, state, watch.progressContext);
    }
  }
  watch.events = run.events;
  publishTotals(run, state);
  finishRealization(abortFlag, lastRealizationFlag, state);
}
