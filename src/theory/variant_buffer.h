// What the buffer of a variant holds, for its exact solutions: every
// configuration the buffer can be in, and what placing, serving and
// displacing a request do to each.
//
// A configuration is the word of the waiting requests' source indexes
// (0-based) in the order they came, the oldest first (fifo, lifo, and any
// rule that displaces the newest), or only how many of each source wait
// (priority and random order with any other rule: there which request of a
// source is taken changes no count). With one source the word is a count.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "textbook/variant_model.h"

using BufferConfig = std::vector<std::uint8_t>;

struct BufferOutcome {
  double share;  // its chance among the outcomes
  int config;    // the configuration after it; -1: none (the newcomer is refused)
  int source;    // the source taken (served or displaced); -1 for none, or not held
};

struct BufferSpace {
  bool counts;                                      // counts per source, not words
  std::vector<BufferConfig> configs;                // configs[0] is the empty buffer
  std::map<BufferConfig, int> index;
  std::vector<int> waiting;                         // per config: requests waiting
  std::vector<std::vector<int>> ofSource;           // per config: requests of each source
  std::vector<std::vector<int>> pushed;             // per config and source: after placing it; -1 when full
  std::vector<std::vector<BufferOutcome>> full;     // per config and source when full: displacement or refusal
  std::vector<std::vector<BufferOutcome>> served;   // per config: what the device may take, by the discipline
};

// Whether counts per source suffice for the model (else words).
bool bufferCountsSuffice(const VariantModel& model);
// The configurations of `model`'s buffer, counted without building them.
double bufferConfigurations(const VariantModel& model);
void buildBufferSpace(const VariantModel& model, BufferSpace& space);

// First come first served refusing the newcomer: a request's wait is fixed
// by how many wait ahead of it and the service's phase when it arrives, so
// a chain that needs no per-source counts inside (the continuous-time one,
// which takes M from the arrivals' view) can hold the buffer as its total
// alone: configurations 0..capacity, ofSource all 0.
//
// The same total serves the chain on levels (theory/variant_levels.h),
// which follows the sources of the places it needs by itself: there a
// full buffer displacing the newest has the outcome (config capacity,
// source -1), the newest's source being what the total does not hold.
bool bufferTotalSuffices(const VariantModel& model);
void buildTotalBuffer(const VariantModel& model, BufferSpace& space);

// The phases of every source at once: source k's phase is
// (state / stride[k]) % phases[k].count().
struct SourcePhases {
  std::vector<PhaseDescription> phases;
  std::vector<int> stride;
  int states;
};
void buildSourcePhases(const VariantModel& model, SourcePhases& sources);
