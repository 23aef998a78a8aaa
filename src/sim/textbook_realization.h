// One realization of the textbook model in the program: the textbook engine
// behind the same live screen, keys, closing prompt, event log lines and
// results as the program's own realization. The source rates are the
// state's; the rest of the model, the precision and the seed come from the
// settings.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/one_based.h"
#include "platform/stored_real.h"
#include "sim/sim_state.h"
#include "textbook/batch_means.h"
#include "textbook/settings.h"

// The seed a realization takes from the time of day when none is given.
std::uint64_t clockSeed(const TimeOfDay& time);
// The seed of the realization at `deviceRate` from the given seed (or the
// clock's): the two mixed, so that with a seed the realization at a rate
// draws the same numbers in every sweep, and realizations at different rates
// draw unrelated ones.
std::uint64_t realizationSeed(std::uint64_t seed, Real deviceRate);

// The source rates of the state, as the textbook model takes them.
OneBased<double, 3> sourceRatesOf(const SimState& state);

// As runRealization: the same arguments and results (P, M, relErrP and
// relErrM in the state, abortFlag), the screen, the plot paced every fourth
// arrival of a source, Esc, the closing prompt and the six log lines. It
// ends when every relative half-width is below the settings' precision, on
// Esc, or at the realization watch's cap or the settings' (the smaller one),
// and honours the watch with its events, capped, progress and statsUpdated.
// A capped realization closes as a converged one. A model it cannot run (a rate of 0 for
// the device, no source on, a bad shape or capacity) ends at once as stopped.
// Also written to the state: arrivals, refusals and modelTime; the rest of
// what the run ended with goes to lastTextbookRealization.
void runTextbookRealization(bool& abortFlag, Real deviceRate, bool& lastRealizationFlag, SimState& state,
                            const TextbookSettings& settings);

// What a textbook realization ended with, beyond the state, in full double
// precision.
struct TextbookOutcome {
  // P and M over the run; their half-widths and relative half-widths as the
  // complete batches last gave them (0 until they first do).
  EstimatesBySource estimates;
  // Per source over the run: arrivals, refusals, and the time integral of
  // its requests waiting in the buffer.
  TotalsBySource totals;
};
// The last runTextbookRealization's; also while it runs, as of the last
// progress call.
extern TextbookOutcome lastTextbookRealization;
