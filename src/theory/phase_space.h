// The sources' phases as one Markov chain. Each source that is on runs
// through `shape` exponential phases of its rate and sends a request when
// its last phase ends; the phases of all sources together are one state,
// numbered in mixed radix (the first source on is the lowest digit). In
// every state each source leaves its phase at its own rate, so every state
// is left at the same total rate: the sum of the rates of the sources on.
#pragma once

#include <vector>

#include "textbook/model.h"

struct PhaseSpace {
  int sources;               // sources that are on, 1..3
  int source[3];             // their source numbers (1..3), in order
  double rate[3];            // their per-phase rates
  double share[3];           // rate / total: the chance that a step is theirs
  double total;              // sum of the rates: every state is left at it
  int shape;                 // phases per arrival interval
  int size;                  // shape ^ sources phase states
  int stride[3];             // shape ^ i, the weight of digit i
  // After a step of source i from phase state p: the phase state is
  // next[p * sources + i]; arrives[...] is 1 when that step sent a request.
  std::vector<int> next;
  std::vector<char> arrives;
};

// The phase digit of source i (0-based among the sources on) in state p.
inline int phaseOf(const PhaseSpace& space, int p, int i) { return p / space.stride[i] % space.shape; }

// Whether source i is in its last phase in state p: its next step sends a request.
inline bool inLastPhase(const PhaseSpace& space, int p, int i) {
  return space.arrives[static_cast<std::size_t>(p) * space.sources + i] != 0;
}

// Fills the space for the sources of the model that are on. The model must
// have passed the parameter check: at least one source on, shape >= 1, and
// shape ^ sources small enough to be an int.
void makePhaseSpace(const TextbookModel& model, PhaseSpace& space);
