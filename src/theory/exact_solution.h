// The exact stationary solution of the textbook model (textbook/model.h):
// per source the refusal probability P, the mean wait per arrived request M
// and the time-average number waiting L, with the device's busy share and
// throughput, for any source rates, device rate, shape, capacity and order.
//
// Method. Watch the system at the moments a service starts. Then the state
// is the buffer's content (for last-in first-out the ordered word of the
// waiting requests' source labels, for first-in first-out just their
// number, as there a wait does not depend on the labels ahead) and the
// phase of every source's current Erlang interval; from one service start
// to the next it is a Markov chain.
//  1. One service: while the device works for the fixed time 1 / deviceRate
//     the phases form a continuous-time chain in which each arrival is
//     appended to a record of the arrivals or refused when the buffer is
//     full. Every state is left at the same total rate (the sum of the
//     source rates), so the state at the end, the time spent in each state
//     and its integral weighted by the time left are sums of powers of one
//     non-negative step matrix with Poisson weights (uniformization).
//  2. The device then takes the last label (first-in first-out: the first);
//     if the buffer is empty the device is idle until the next arrival,
//     whose phases follow from an acyclic pass over the phase states.
//  3. The chain of service starts is solved by state reduction, which never
//     subtracts: with last-in first-out at a low device rate the chain
//     nearly falls apart (a request at the bottom of the buffer stays there
//     for very long), and a solve that subtracts gets P right but M badly
//     wrong. The weights are rescaled as they are filled back, as states
//     deep in the buffer may be 10^100 times more likely than the empty one.
//  4. Rates and time averages are the per-cycle expectations (refusals,
//     the integral of the requests waiting, time in each phase) over the
//     mean cycle length: the service time plus the mean idle time.
//
// Accuracy. The Poisson series is cut where the bound of what is left out
// falls below 1e-17 (reported as `truncation`); everything else is sums and
// products of non-negative numbers, so the results carry a relative error
// of some hundreds of rounding errors, about 1e-13, at every device rate
// that is solved (with one Poisson source they match the M/D/1/K queue to
// that). Only figures derived as 1 - P lose more when P is near 1. Two
// balances check the whole computation: each source's rate times the time
// share of its last phase must give back its arrival rate rate / shape
// (`arrivalRate`), and the device must serve what is accepted; `selfCheck`
// holds the larger gap.
//
// Limits. The device rate must be above sum(sourceRate) / 500: a slower
// device makes the chance that a service sees no arrival, exp(-sum / rate),
// fall out of the range of a double. At most 2^24 numbers (128 MiB) are
// kept and about 10^10 operations done; larger problems are refused.
#pragma once

#include <string>

#include "platform/one_based.h"
#include "textbook/model.h"

struct ExactSolution {
  bool solved;         // false: nothing below is filled, `reason` says why
  std::string reason;  // one line
  // Per source; all 0 for a source that is off.
  OneBased<double, 3> P;             // refused / arrived
  OneBased<double, 3> M;             // mean wait per arrived request = L / (rate / shape)
  OneBased<double, 3> L;             // time-average number of its requests waiting
  OneBased<double, 3> acceptedRate;  // requests accepted per unit time: (rate / shape) (1 - P)
  OneBased<double, 3> arrivalRate;   // rate * the time share of its last phase; = rate / shape
  double busy;          // the time share of the busy device
  double throughput;    // requests served per unit time
  double refusal;       // all sources: refused / arrived
  double emptyStart;    // the chance that a service starts with the buffer empty
  double meanIdle;      // mean idle period per service (0 when the buffer never empties)
  double chainStates;   // states of the embedded chain that was solved
  int poissonTerms;     // terms of the uniformization series
  double truncation;    // bound of the Poisson mass left out of the series
  // The largest relative gap in two balances a correct solution keeps: each
  // arrival rate rebuilt from its phases against rate / shape, and the rate
  // served, deviceRate * busy, against the rate accepted. About 1e-15 to
  // 1e-12 (the latter where nearly every request is refused).
  double selfCheck;
};

inline constexpr double kMaxStoredNumbers = 16777216.0;  // 2^24 doubles, 128 MiB
inline constexpr double kMaxOperations = 1e10;

void solveTextbookModel(const TextbookModel& model, ExactSolution& solution);
