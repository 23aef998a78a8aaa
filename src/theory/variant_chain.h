// The exact stationary solution of a variant (textbook/variant_model.h)
// whose sources and service are all phase-type: P, M and T per source and
// the device's utilisation U.
//
// Model. A continuous-time Markov chain on (what the buffer holds, the
// phase of every source's interval, the phase of the service, or idle).
// What the buffer must hold depends on the discipline and the full-buffer
// rule: the total waiting (fifo refusing the newcomer, M from what each
// arrival sees; lifo refusing or displacing the newest, and fifo displacing
// the newest, on levels with the sources of the tagged places, see
// theory/variant_levels.h), how many of each source wait (priority and
// random order, refusing or displacing the lowest priority: there which of
// a source's requests is taken does not change any count), or the word of
// the waiting requests' source numbers in the order they came (every other
// rule: lifo or fifo displacing the lowest priority, priority or random
// order displacing the newest). With one source the word is a count.
//
// Method (on levels: linear level reduction, theory/variant_levels.h).
// The generator Q is built sparse and pi Q = 0, sum pi = 1 is
// solved with pi_0 (idle, every source in its first phase) fixed at 1 and
// its balance equation dropped, which leaves a system as sparse as Q. Up to
// kDirectSolveStates states it is solved directly by sparse LU (Eigen's
// SparseLU, COLAMD ordering) with one step of iterative refinement; above,
// by BiCGSTAB preconditioned with an incomplete LU (Eigen's IncompleteLUT,
// drop tolerance 1e-3 and fill factor 2, or where that breaks down 1e-5
// and 4, or where that does too the diagonal alone), stopped when the
// residual of the system relative to its right side is below
// kIterativeTolerance or after kMaxIterations; where all three fail, by the
// sparse LU. Either way the solution is then checked: the
// largest balance residual |(pi Q)_i| relative to the largest flow out of a
// state, pi_j |q_jj| (`residual`; about 1e-16 to 1e-13 after LU), and a
// residual above 1e-9 refuses.
// Two balances check the whole computation (`selfCheck`): each source's
// arrival rate rebuilt from the chain against 1 / its mean interval, and U
// against the rate served times the mean service time.
//
// Measures. lambda_k = 1 / mean interval; the refusal and displacement
// rates are flows of the chain; P_k = (refused + displaced) / lambda_k;
// L_k = E[requests of k waiting], M_k = L_k / lambda_k; T_k = (L_k + served_k
// E[S]) / (lambda_k - refused_k), served_k = lambda_k - refused_k -
// displaced_k; U = the chance the device is busy.
//
// Limits. The number of states (found before anything is built) must not
// exceed kMaxVariantStates; on levels, the numbers the level reduction
// holds must not exceed kMaxLevelNumbers instead.
//
// Constant service is not a phase: for models today's solver covers (up to
// three Erlang sources of one shape, constant service, fifo or lifo, refusing
// the newcomer, at least one place) solveVariant hands the model to it
// (theory/exact_solution.h), which reaches larger buffers; every other one
// with phase-type sources goes to the variant's own embedded chain at
// service starts (theory/variant_embedded.h).
#pragma once

#include <string>
#include <vector>

#include "textbook/variant_model.h"
#include "theory/variant_solution.h"

constexpr double kMaxVariantStates = 300000;
constexpr int kDirectSolveStates = 12000;
constexpr double kIterativeTolerance = 1e-14;
constexpr int kMaxIterations = 5000;

// The chain's states for `model` without building it (0 when not all
// phase-type).
double variantChainStates(const VariantModel& model);
// Whether solveVariant can solve the model at all, and if not, one line why
// (a constant or uniform source, a uniform service, constant service beyond
// what the embedded chain takes, too many states).
bool variantSolvable(const VariantModel& model, std::string& reason);
void solveVariant(const VariantModel& model, VariantSolution& solution);
// The same on the word of the waiting requests' sources for fifo and lifo
// (counts stay for priority and random order) and by the sparse solve: the
// second method the reductions (the fifo total, the levels) are checked
// against.
void solveVariantOnWords(const VariantModel& model, VariantSolution& solution);
