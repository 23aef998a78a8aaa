// The exact stationary solution of the textbook model (textbook/model.h):
// per source the refusal probability P, the mean wait per arrived request M
// and the time-average number waiting L, with the device's busy share and
// throughput, for any source rates, device rate, shape, capacity and order.
//
// Method. Watch the system at the moments a service starts. Then the
// number waiting and the phase of every source's current Erlang interval
// are a Markov chain from one service start to the next (count_chain.h),
// whichever request the device takes.
//  1. One service: while the device works for the fixed time 1 / deviceRate
//     the phases form a continuous-time chain in which each arrival is
//     counted, or refused when the buffer is full. Every state is left at
//     the same total rate (the sum of the source rates), so the state at
//     the end, the time spent in each state and its integral weighted by
//     the time left are sums of powers of one non-negative step matrix with
//     Poisson weights (uniformization).
//  2. If the buffer is empty at its end the device is idle until the next
//     arrival, whose phases follow from an acyclic pass over the phase
//     states.
//  3. The chain of service starts is solved by state reduction, which never
//     subtracts: at a low device rate the chain nearly falls apart (under
//     last-in first-out a request at the bottom of the buffer stays there
//     for very long), and a solve that subtracts gets P right but M badly
//     wrong. The weights are kept per level with an exponent of their own,
//     as a full buffer may be 10^1000 times more likely than an empty one.
//  4. Rates and time averages are the per-cycle expectations (refusals,
//     the integral of the requests waiting, time in each phase) over the
//     mean cycle length: the service time plus the mean idle time. Under
//     first-in first-out a request's wait is fixed when it arrives, which
//     gives each source's waiting; under last-in first-out it follows from
//     the places of the buffer, each held by one source until the buffer
//     shrinks below it (lifo_places.h).
// The chain over the words of waiting labels (word_chain.h), sources^capacity
// times larger, is the second method (ExactMethod::words), kept to check
// the first where it can run.
//
// Accuracy. Each service's series is summed until what is left is below
// 1e-16 of every entry it has gathered, however small (a fast device fills
// the buffer in one service with a chance of 1e-100, and that decides P);
// everything else is sums and products of non-negative numbers, so the
// results carry a relative error of some hundreds of rounding errors,
// about 1e-13, at every device rate that is solved (with one Poisson
// source they match the M/D/1/K queue to that). Only figures derived as
// 1 - P lose more when P is near 1. A P or M below kUnderflowLimit is
// beyond what a double holds with that accuracy: it is reported as 0 and
// flagged. Two balances check the whole computation: each source's rate
// times the time share of its last phase must give back its arrival rate
// rate / shape (`arrivalRate`), and the device must serve what is
// accepted; `selfCheck` holds the larger gap.
//
// Limits. The device rate must be above sum(sourceRate) / 500: a slower
// device makes the chance that a service sees no arrival, exp(-sum / rate),
// fall out of the range of a double. At most 2^24 numbers (128 MiB) are
// kept and about 10^10 operations done; larger problems are refused. With
// three sources and shape 3 every capacity to 64 solves in both orders.
//
// A root finder may call solveTextbookModel as often as it likes: each
// call solves one device rate from scratch and keeps nothing. P is the same
// for both orders and first-in first-out skips the places of the buffer,
// so a search on P alone runs about four times faster with order fifo (at
// 64 places about 0.1 s a rate against 0.4 s).
#pragma once

#include <cstdint>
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
  int poissonTerms;     // the most terms of the uniformization series a service took
  double truncation;    // bound of the relative error the cut series leaves in every entry
  // The largest relative gap in two balances a correct solution keeps: each
  // arrival rate rebuilt from its phases against rate / shape, and the rate
  // served, deviceRate * busy, against the rate accepted. About 1e-15 to
  // 1e-12 (the latter where nearly every request is refused).
  double selfCheck;
  // Per source on: P or M fell below kUnderflowLimit and is reported as 0;
  // the true value is positive and smaller than a double keeps accurately.
  OneBased<bool, 3> underflowP;
  OneBased<bool, 3> underflowM;
};

// Below this a P or M is flagged as an underflow: from some 1e-308 on a
// double loses digits, and the way there leaves a margin for the rates
// the values are divided by.
inline constexpr double kUnderflowLimit = 1e-290;

enum class ExactMethod : std::uint8_t {
  counts,  // the count chain, with the places of the buffer for last-in first-out
  words,   // last-in first-out by the chain over the words of labels (first-in first-out as counts)
};

inline constexpr double kMaxStoredNumbers = 16777216.0;  // 2^24 doubles, 128 MiB
inline constexpr double kMaxOperations = 1e10;

void solveTextbookModel(const TextbookModel& model, ExactSolution& solution,
                        ExactMethod method = ExactMethod::counts);

// The slowest device rate solveTextbookModel takes for the model's sources:
// sum(sourceRate) / 500, rounded up to a double that passes the check (the
// lower end of a search over the device rate).
double lowestDeviceRate(const TextbookModel& model);
