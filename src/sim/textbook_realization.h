// One realization of the textbook model in the program: the textbook engine
// behind the same live screen, keys, closing prompt, event log lines and
// results as the program's own realization. The source rates are the
// state's; the rest of the model, the precision and the seed come from the
// settings.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/stored_real.h"
#include "sim/sim_state.h"
#include "sim/textbook_engine.h"
#include "sim/textbook_model.h"

struct TextbookSettings {
  int shape;             // exponential phases per arrival interval
  int capacity;          // places in the buffer
  QueueOrder order;
  double precision;      // every relative 95% half-width must fall below it
  bool seedGiven;        // false: each realization seeds from the time of day
  std::uint64_t seed;
  std::uint64_t maxEvents;  // a realization ends after this many events; 0: no cap of its own
};

// Shape 3, four places, last-in first-out, precision 0.1, seeded from the
// clock, and a cap of kTextbookWindowCap events: with last-in first-out
// under heavy load M never gets an interval (see textbook_batch_means.h), so
// without a cap such a realization would run until Esc.
constexpr std::uint64_t kTextbookWindowCap = 100'000'000;
TextbookSettings defaultTextbookSettings();

// The seed a realization takes from the time of day when none is given.
std::uint64_t clockSeed(const TimeOfDay& time);
// The seed of the realization at `deviceRate` from the given seed (or the
// clock's): the two mixed, so that with a seed the realization at a rate
// draws the same numbers in every sweep, and realizations at different rates
// draw unrelated ones.
std::uint64_t realizationSeed(std::uint64_t seed, Real deviceRate);

// The textbook model of one realization: the state's source rates, the
// device rate, and shape, capacity and order from the settings.
TextbookModel textbookModelOf(const TextbookSettings& settings, Real deviceRate, const SimState& state);

// As runRealization: the same arguments and results (P, M, relErrP and
// relErrM in the state, abortFlag), the screen, the plot paced every fourth
// arrival of a source, Esc, the closing prompt and the six log lines. It
// ends when every relative half-width is below the settings' precision, on
// Esc, or at the realization watch's cap or the settings' (the smaller one),
// and honours the watch with its events, capped, progress and statsUpdated.
// A capped realization closes as a converged one. A model it cannot run (a rate of 0 for
// the device, no source on, a bad shape or capacity) ends at once as stopped.
// Also written to the state: arrivals and refusals, waitSum (the time
// integral of waiting requests), modelTime.
void runTextbookRealization(bool& abortFlag, Real deviceRate, bool& lastRealizationFlag, SimState& state,
                            const TextbookSettings& settings);

// What the last runTextbookRealization ended with, beyond the state: the
// estimates with their half-widths, in full double precision.
extern EstimatesBySource lastTextbookEstimates;
