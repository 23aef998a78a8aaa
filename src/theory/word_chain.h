// The embedded chain at service starts with the buffer kept as a word of
// source labels, for the last-in first-out buffer: the second method
// (ExactMethod::words), sources^capacity times larger than the count chain
// with the places of the buffer (lifo_places.h), kept to check it.
//
// State: (w, p), the word w of labels waiting when a service starts (the
// one taken into service already removed, so |w| < capacity) and the phase
// state p. During the service, arrivals append their labels until the
// buffer is full; at its end the device takes the last label. So from w
// the next word is w x (x the labels that arrived, but the last) or, when
// nothing arrived, w without its last label, or after an idle period the
// empty word. The chance of w -> w x depends on the free places
// r = capacity - |w| and x only, never on w itself.
//
// The chain is reduced word by word from the longest words to the empty
// one. A word's only ways out, once its longer continuations are gone, are
// itself and its parent (w without its last label), so every word of the
// same length is reduced the same way and every block (w -> w x) stays the
// same for all w of a length: the reduction is done once per length on
// blocks of phase states, with the state-reduction steps of the dense
// reduction (no subtraction), and the weights are then filled back from
// the empty word outwards, rescaled from one length to the next, as a
// word deep in the buffer may be 10^100 times more likely than the empty
// one when the device is slow.
#pragma once

#include <string>

#include "theory/cycle_totals.h"
#include "theory/phase_space.h"
#include "theory/poisson_weights.h"

// Numbers the word chain keeps for these parameters (for the size check).
double wordChainStorage(int sources, int phaseStates, int capacity);

// Solves the chain for a service of `serviceTime`; false with `reason`
// when the reduction found a state with no way out.
bool solveWordChain(const PhaseSpace& space, int capacity, double serviceTime,
                    const PoissonWeights& weights, CycleTotals& totals, std::string& reason);
