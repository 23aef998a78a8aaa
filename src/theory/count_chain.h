// The embedded chain at service starts for the first-in first-out buffer,
// with the buffer kept as a count. Under this order a request's wait is
// fixed when it arrives: the rest of the service under way plus one
// service time for every request ahead of it, whatever their sources. So
// the number waiting (not their labels) and the phase state are the whole
// state, and each source's time-average number waiting follows from its
// requests' waits (Little's law): L = the rate of accepted requests times
// their mean wait, summed here per cycle as the waits of the requests that
// arrive in it.
//
// State: (n, p), the requests waiting when a service starts (n < capacity)
// and the phase state. The next start has min(n + arrivals, capacity) - 1
// waiting, or follows an idle period when nothing was waiting nor arrived,
// so the chain moves down at most one level at a time and the state
// reduction stays within that band.
#pragma once

#include <string>

#include "theory/cycle_totals.h"
#include "theory/phase_space.h"
#include "theory/poisson_weights.h"

// Numbers the count chain keeps for these parameters (for the size check).
double countChainStorage(int phaseStates, int capacity);

bool solveCountChain(const PhaseSpace& space, int capacity, double serviceTime,
                     const PoissonWeights& weights, CycleTotals& totals, std::string& reason);
