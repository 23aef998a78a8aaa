// The exact stationary solution of a variant with constant service time D
// and phase-type sources (any number of them, any discipline and full-buffer
// rule, any capacity): P, M and T per source and U.
//
// Model. Watch the system at the moments a service starts. The state is
// then the buffer's configuration (theory/variant_buffer.h) after the
// request going into service has left it, and the phase of every source;
// from one service start to the next it is a Markov chain. Last-in
// first-out refusing or displacing the newest, and first-in first-out
// displacing the newest (two or more sources, at least one place), hold
// only the total waiting, and follow each source by tagged places (step 5).
//  1. One service: for the fixed time D the buffer and the phases form a
//     continuous-time chain with no service events (each arrival is placed,
//     refused or displaces, as the rule says). Its state at D is a sum of
//     powers of the uniformized step matrix with Poisson weights
//     (uniformization), for kSeriesRows starting states at a time (a dense
//     block times the sparse step), mapped at once to the next start.
//  2. The device then takes the next request by the discipline; with the
//     buffer empty it is idle until the next arrival, whose source and
//     phases come from a linear solve on the phases alone (with the mean
//     idle time).
//  3. The chain of service starts is solved by state reduction (GTH,
//     theory/state_reduction.h), which never subtracts and keeps to the
//     chain's band (a start is at most one level below the one before).
//  4. Rates and time averages are per-cycle expectations over the mean
//     cycle length D + the mean idle time per cycle, from one more series
//     begun from the stationary start: refusals and displacements from the
//     time spent in each state and its rates, L_k from the time spent with
//     each buffer content, U = D / cycle.
//  5. Tagged places (lifo on the total): the request at place i keeps it,
//     its source unchanged, until the device takes it from the top. Per
//     place i, one series begun from the stationary starts below i, on
//     (total, and from i on the source at place i) x phases, gives the time
//     place i is held by each source in those services and the labelled
//     starts at or above i they lead to; that inflow is folded through the
//     chain of starts as the state reduction left it and back-substituted
//     over the starts at or above i (a service begun there holds place i
//     for its whole length). Place K's series also gives whose request a
//     newcomer displaces: the last one placed, the top of the stack or the
//     tail of the queue. First-in first-out needs only place K, and takes M
//     from the arrivals' view: placed below K a request is never displaced
//     and waits the service's time left (one more series moment) and a
//     service per request ahead; the tail of a full buffer waits until it
//     is displaced or, if the service ends first, K - 1 services more.
//     Cost: capacity vector series and a fold and back-substitution per
//     place and source, against sources^capacity words.
//
// Accuracy. The Poisson series is cut where what is left is below 1e-16,
// so probabilities are exact to about 1e-16 absolute: a P far below that
// (a full buffer at a fast device) has few correct digits; today's solver
// (theory/exact_solution.h), used where it applies, keeps them. Everything
// else is sums and products of non-negative numbers but the idle-period
// solve (a dense LU on the phases only). Checked by rebuilding each
// source's arrival rate and, on places, the places' total waiting against
// the chain of totals' (`selfCheck`).
//
// Limits: at most kMaxEmbeddedStates service-start states, and a product of
// the largest event rate and D of at most kMaxEmbeddedRateTime (the number
// of Poisson terms grows with it); both refused, with the figures, before
// solving.
#pragma once

#include <string>

#include "textbook/variant_model.h"

struct VariantSolution;

constexpr double kMaxEmbeddedStates = 4000;
constexpr double kMaxEmbeddedRateTime = 2000;

// The service-start states of the model's embedded chain.
double embeddedChainStates(const VariantModel& model);
// Whether the embedded chain can take the model (constant service,
// phase-type sources, within the limits); if not, one line why.
bool embeddedChainSolvable(const VariantModel& model, std::string& reason);
void solveEmbeddedChain(const VariantModel& model, VariantSolution& solution);
// Last-in first-out refusing or displacing the newest, or first-in
// first-out displacing the newest, two or more sources, at least one place:
// the chain of service starts on the total waiting, each source followed by
// the tagged places of the buffer (step 5) instead of the word of sources.
bool embeddedPlacesApply(const VariantModel& model);
// The same chain on the word of sources whatever the rule: the second
// method the places are checked against.
void solveEmbeddedChainOnWords(const VariantModel& model, VariantSolution& solution);
