// The exact stationary solution of a variant with constant service time D
// and phase-type sources (any number of them, any discipline and full-buffer
// rule, any capacity): P, M and T per source and U.
//
// Model. Watch the system at the moments a service starts. The state is
// then the buffer's configuration (theory/variant_buffer.h) after the
// request going into service has left it, and the phase of every source;
// from one service start to the next it is a Markov chain.
//  1. One service: for the fixed time D the buffer and the phases form a
//     continuous-time chain with no service events (each arrival is placed,
//     refused or displaces, as the rule says). Its state at D and the time
//     spent in each state before D are sums of powers of the uniformized
//     step matrix with Poisson weights (uniformization), for every starting
//     state at once (a dense matrix times the sparse step).
//  2. The device then takes the next request by the discipline; with the
//     buffer empty it is idle until the next arrival, whose source and
//     phases come from a linear solve on the phases alone (with the mean
//     idle time).
//  3. The chain of service starts is solved by state reduction (GTH), which
//     never subtracts.
//  4. Rates and time averages are per-cycle expectations over the mean
//     cycle length D + the mean idle time per cycle: refusals and
//     displacements from the time spent in each state and its rates, L_k
//     from the time spent with each buffer content, U = D / cycle.
//
// Accuracy. The Poisson series is cut where what is left is below 1e-16;
// everything else is sums and products of non-negative numbers but the
// idle-period solve (a dense LU on the phases only). Checked by rebuilding
// each source's arrival rate (`selfCheck`).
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
