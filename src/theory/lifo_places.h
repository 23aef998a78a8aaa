// Each source's waiting under last-in first-out, place by place, on the
// count chain (count_chain.h) instead of the words of labels.
//
// Under last-in first-out the request at place i of the buffer (counted
// from the bottom) stays there, its source unchanged, until the buffer
// holds fewer than i: the device always takes the top. So the number of a
// source's requests waiting is the number of places its requests hold,
// and L_k is the sum over the places of the time share in which place i
// holds a request of source k. Watched at service starts, (count, phase
// state, source at place i while count >= i) is a Markov chain, and as the
// source at place i does not change how the count moves, that chain is the
// count chain with a label carried along: the label is set by the arrival
// that fills place i during a service begun below i, and kept while the
// chain stays at i or above.
//
// So for each place i and source c:
//  - one service transient begun from the count chain's own weights of the
//    states below i, over (count so far, and from i on the label at place
//    i) and phase state, gives the time place i is held by c during those
//    services, and the weights with which the chain comes in at level
//    >= i with label c;
//  - those inflows, run through the reduced count chain (the same
//    subtraction-free back-substitution as its weights, with the paths
//    through higher states folded in as the reduction left them), give the
//    share of each state at level >= i whose place i holds c; at a service
//    start in such a state place i is held for the whole service.
// That is `capacity` transients over about capacity * sources * phase
// states and a back-substitution per place, against sources^capacity words
// in the word chain.
#pragma once

#include "theory/count_chain.h"
#include "theory/phase_space.h"
#include "theory/poisson_weights.h"

// Per source on (in the order of PhaseSpace::source), the time integral of
// the number of its requests waiting per cycle: what CycleTotals::waiting
// holds. `terms` is raised to the most terms a transient took.
void lifoWaitingByPlace(const PhaseSpace& space, const CountChain& chain, const LevelWeights& weights,
                        const PoissonWeights& poisson, double serviceTime, double waiting[3], int& terms);
