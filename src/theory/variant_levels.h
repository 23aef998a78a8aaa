// The exact chain of a variant with phase-type service held as the total in
// the buffer and solved level by level, for the rules whose per-source
// figures follow a few tagged places: last-in first-out (refusing the
// newcomer or displacing the newest) and first-in first-out displacing the
// newest, with two or more sources. The word of sources these rules would
// otherwise need has sources^capacity configurations; the total has
// capacity + 1.
//
// Why the total suffices.
//  - P: refusals happen at a full buffer whoever waits in it. A full
//    buffer displacing the newest displaces the last request placed, which
//    is the top of the stack (lifo) or the tail of the queue (fifo); with
//    the total at the capacity K that request is the one whose arrival last
//    brought the total to K or displaced there, so its source is a label
//    set by those arrivals and kept while the total stays at K.
//  - Last-in first-out, M: the request at place i (from the bottom) stays
//    there, its source unchanged, until the buffer holds fewer than i, as
//    the device always takes the top. So L_k is the sum over the places of
//    the chance place i holds a request of source k, and (state, source at
//    place i while the total is at least i) is the chain on the total with
//    a label carried along: set by the arrival that brings the total from
//    i - 1 to i, kept while it stays at i or above (the one at place K is
//    also set anew by every newcomer that displaces there). This is the
//    tracked-places method of the three-source solver (lifo_places.h),
//    here on a continuous-time chain.
//  - First-in first-out displacing the newest, M: from the arrivals' view.
//    A request placed below place K is never displaced (the next arrival
//    finds room and queues behind it): it waits the service time left plus
//    a mean service for each one ahead. One placed at K waits until the next
//    arrival displaces it or the next service completion moves it to K - 1,
//    with K - 1 whole services then before it; summed over the requests so
//    placed this is the time the tail is labelled with its source plus, per
//    service completion at a full buffer, (K - 1) E[S].
//
// Method. Level l holds the states with l waiting (level 0 also the idle
// ones), sourceStates x servicePhases of them: b. The generator is block
// tridiagonal (arrivals one level up, service completions one down), and is
// reduced from the top down (linear level reduction): M_K = -A_KK,
// G_l = M_l^-1 Down_l (where the chain first comes down to level l - 1, a
// stochastic matrix), M_l = -(A_ll + Up_l G_(l+1)). The diagonal of each
// M_l is built from what leaves (the rates to other states and the
// completions down), never by subtracting, as in state reduction; each M_l
// is factored by dense LU with partial pivoting. Level 0, censored, is
// solved by state reduction (state_reduction.h); then
// pi_l = pi_(l-1) Up_(l-1) M_l^-1, and the places ride the same recurrence:
// Y_(k,l), the weight of level l's states times the places there holding
// source k, is (Y_(k,l-1) Up_(l-1) + pi_(l-1) Up^(k)_(l-1)) M_l^-1, the
// last term being place l's label set by source k's arrivals. The label of
// a displacing top comes from the top level's own block with the arrivals
// taken out. No subtraction is made anywhere but in the LU. Every level is
// scaled to its largest weight with an exponent of its own (a full buffer
// may be far likelier than an empty one).
//
// Checks (as the sparse solve's): the balance residual of the whole
// chain, the arrival rates and U = served E[S] rebuilt (`selfCheck`), and
// with lifo that the labels of a level add up to its places: sum_k Y_(k,l)
// = l pi_l.
//
// Size: (K + 1) levels of b states (level 0: b + sourceStates); time grows
// as K b^3 and memory as K b^2 numbers (the factors kept for the upward
// pass), limited to kMaxLevelNumbers numbers.
#pragma once

#include "textbook/variant_model.h"
#include "theory/variant_solution.h"

constexpr double kMaxLevelNumbers = 16777216;  // 2^24 doubles: 128 MiB

// Whether solveOnLevels takes the model: phase-type service, at least two
// sources, at least one place, lifo refusing or displacing the newest, or
// fifo displacing the newest.
bool levelChainApplies(const VariantModel& model);
// The numbers the level reduction holds: (K + 1) b^2 + the larger level 0.
double levelChainNumbers(const VariantModel& model);
// Fills every figure of `solution` (its vectors sized to the sources);
// `reason` says why not where it fails.
void solveOnLevels(const VariantModel& model, VariantSolution& solution);
