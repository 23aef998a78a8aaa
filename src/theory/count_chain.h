// The embedded chain at service starts with the buffer kept as a count,
// for both orders. The number waiting moves the same way whichever request
// the device takes, so this chain gives the refusals, the time in each
// phase and the idle time of either order; under first-in first-out it
// gives each source's waiting too, as a request's wait is fixed when it
// arrives: the rest of the service under way plus one service time for
// every request ahead of it, whatever their sources. So each source's
// time-average number waiting follows from its requests' waits (Little's
// law): L = the rate of accepted requests times their mean wait, summed
// here per cycle as the waits of the requests that arrive in it. (Under
// last-in first-out each source's waiting comes from the places of the
// buffer: lifo_places.h.)
//
// State: (n, p), the requests waiting when a service starts (n < capacity)
// and the phase state, numbered n * phase states + p. The next start has
// min(n + arrivals, capacity) - 1 waiting, or follows an idle period when
// nothing was waiting nor arrived, so the chain moves down at most one
// level at a time and the state reduction stays within that band.
//
// Steps: buildCountChain (one service transient per phase state gives the
// transitions and what a service brings), reduceCountChain (the state
// reduction and the weights of the states, kept per level with an exponent
// of their own, as a level may be 10^1000 times more likely than another),
// countCycleTotals (what a cycle brings on average).
#pragma once

#include <string>
#include <vector>

#include "theory/cycle_totals.h"
#include "theory/phase_space.h"
#include "theory/poisson_weights.h"

struct CountChain {
  int capacity;  // levels 0..capacity - 1
  int size;      // phase states
  int states;    // capacity * size
  // The transition matrix, states x states; after reduceCountChain the
  // reduced chain of eliminateStates (state_reduction.h), transposed: row
  // s holds a(j, s) for j < s, and a(s, k) for k < s sits at (k, s).
  std::vector<double> matrix;
  std::vector<double> leave;      // per state, from eliminateStates
  std::vector<double> drain;      // size x size: a service begun in p that sees no arrival ends in q
  std::vector<double> refused;    // (i * states + s): source i's refusals in a service begun in s
  std::vector<double> waits;      // (i * states + s): the first-in first-out waits of source i's
                                  // requests that arrive in a service begun in s
  std::vector<double> lastPhase;  // (i * size + p): time of source i in its last phase in a service
  int terms;                      // the most terms a service transient took
};

// The weights of the states at service starts: state s of level n weighs
// mantissa[s] * 2^exponent[n] (the largest mantissa of a level is in
// [1, 2)); `probability` is their share of all, 0 where that is below the
// range of a double.
struct LevelWeights {
  std::vector<double> mantissa;
  std::vector<int> exponent;
  int top;        // the largest exponent
  double sum;     // sum of mantissa * 2^(exponent - top)
  std::vector<double> probability;
};

// The chance of a(j, s) in the reduced, transposed matrix, j < s.
inline double reducedInto(const CountChain& chain, int j, int s) {
  return chain.matrix[static_cast<std::size_t>(s) * chain.states + j];
}

// Numbers the count chain keeps for these parameters (for the size check).
double countChainStorage(int phaseStates, int capacity);

void buildCountChain(const PhaseSpace& space, int capacity, double serviceTime, const PoissonWeights& weights,
                     CountChain& chain);

// False, with `reason`, when some state has no way out in rounding.
bool reduceCountChain(CountChain& chain, LevelWeights& weights, std::string& reason);

// Refusals, phases, idle time and (first-in first-out) waiting per cycle.
void countCycleTotals(const PhaseSpace& space, const CountChain& chain, const LevelWeights& weights,
                      double serviceTime, CycleTotals& totals);
