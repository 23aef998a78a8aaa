// What the textbook model takes beyond the rates, and how long a
// realization of it runs: the settings both programs read from their
// options, and the model they make with the rates of one realization.
#pragma once

#include <cstdint>

#include "platform/one_based.h"
#include "textbook/model.h"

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
// under heavy load M never gets an interval (see batch_means.h), so
// without a cap such a realization would run until Esc.
constexpr std::uint64_t kTextbookWindowCap = 100'000'000;
TextbookSettings defaultTextbookSettings();

// The textbook model of one realization: the given source and device
// rates, and shape, capacity and order from the settings.
TextbookModel textbookModelOf(const TextbookSettings& settings, double deviceRate,
                              const OneBased<double, 3>& sourceRate);
