// The parameter check, the size limits and the assembly of the exact
// solution from the per-cycle totals of the embedded chain.
#include "theory/exact_solution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "theory/count_chain.h"
#include "theory/lifo_places.h"
#include "theory/phase_space.h"
#include "theory/poisson_weights.h"
#include "theory/service_transient.h"
#include "theory/word_chain.h"

namespace {

// Empty when the storage and work are within the limits, else the one-line
// reason: phase states, buffer contents and the work of the
// uniformization and reduction, for `on` sources and `steps` phases ending
// per service on average. The series takes at least (capacity + sources) *
// shape terms and about the mean plus 12 times its square root.
std::string checkSize(const TextbookModel& model, ExactMethod method, int on, double steps) {
  char text[240];
  // Each source that is on stands in one of shape phases, so three sources of shape 3 give 27
  // phase states.
  const double phases = std::pow(static_cast<double>(model.shape), on);
  // Held as a double so that the products below cannot overflow an int at a large capacity.
  const double K = model.capacity;
  // At capacity 64 with three sources of shape 3 the first bound is 201; at 500 steps the second
  // is about 798 and decides.
  const double terms = std::max((K + on) * model.shape, steps + 12.0 * std::sqrt(steps) + 30.0);
  const bool byWord = method == ExactMethod::words && model.order == QueueOrder::lifo;
  double records, storage, work;
  if (byWord) {
    // levelSize is the number of words of length l: with three sources and capacity 2 the sum is 1
    // + 3 + 9 = 13.
    double words = 0.0, levelSize = 1.0;
    for (int l = 0; l <= model.capacity && words < 1e15; ++l, levelSize *= on) words += levelSize;
    records = words;
    // 1e300 marks a size refused outright; it also keeps a phase count beyond the range of an int
    // from reaching the cast.
    storage = phases > 1e8 || words > 1e14 ? 1e300 : wordChainStorage(on, static_cast<int>(phases), model.capacity);
    work = phases * terms * records * phases * (on + 3.0) + 2.0 * storage * phases;
  } else {
    // The count chain, and for last-in first-out a labelled transient and
    // a back-substitution per place.
    records = K + 1.0;
    const double states = K * phases;
    const bool lifo = model.order == QueueOrder::lifo;
    storage = phases > 1e8 || K > 1e6 ? 1e300 : countChainStorage(static_cast<int>(phases), model.capacity) +
                                                      (lifo ? 4.0 * (K + 1.0) * on * phases + 6.0 * states : 0.0);
    work = phases * terms * records * phases * (on + 3.0) + 2.0 * states * states * phases +
           (lifo ? K * terms * (K + 1.0) * on * phases * (on + 3.0) + K * on * states * states / 2.0 : 0.0);
  }
  // Must come before the general limit, whose message would print the marker 1e300 as if it were a
  // storage figure.
  if (storage >= 1e300) {
    std::snprintf(text, sizeof text, "the state space is too large: %.3g phase states times %.3g buffer contents",
                  phases, records);
    return text;
  }
  if (storage > kMaxStoredNumbers || work > kMaxOperations) {
    std::snprintf(text, sizeof text,
                  "the state space is too large: %.3g phase states times %.3g buffer contents need about %.3g numbers "
                  "and %.3g operations (at most %.3g and %.3g)",
                  phases, records, storage, work, kMaxStoredNumbers, kMaxOperations);
    return text;
  }
  return {};
}

// Empty when the model can be solved, else the one-line reason.
std::string checkModel(const TextbookModel& model, ExactMethod method) {
  char text[240];
  // Written as a negated comparison so that NaN is refused too.
  if (!(model.deviceRate > 0.0) || !std::isfinite(model.deviceRate)) return "the device rate must be above 0";
  if (model.shape < 1) return "the shape must be at least 1";
  if (model.capacity < 1) return "the capacity must be at least 1";
  double total = 0.0;
  int on = 0;
  for (int k = 1; k <= 3; ++k) {
    const double rate = model.sourceRate[k];
    if (!(rate >= 0.0) || !std::isfinite(rate)) {
      std::snprintf(text, sizeof text, "the rate of source %d must be 0 (off) or above", k);
      return text;
    }
    if (rate > 0.0) {
      total += rate;
      ++on;
    }
  }
  if (on == 0) return "every source is off";
  const double steps = total / model.deviceRate;
  // A sum of rates that overflowed to infinity also ends here, so checkSize gets a finite step
  // count.
  if (!(steps <= kMaxStepsPerService)) {
    std::snprintf(text, sizeof text,
                  "the device is too slow: %.4g source phases end in one service on average, at most %g",
                  steps, kMaxStepsPerService);
    return text;
  }
  return checkSize(model, method, on, steps);
}

// The per-cycle totals by the chosen method.
bool solveChain(const TextbookModel& model, ExactMethod method, const PhaseSpace& space, double serviceTime,
                const PoissonWeights& weights, CycleTotals& totals, std::string& reason) {
  if (model.order == QueueOrder::lifo && method == ExactMethod::words)
    return solveWordChain(space, model.capacity, serviceTime, weights, totals, reason);
  CountChain chain;
  buildCountChain(space, model.capacity, serviceTime, weights, chain);
  LevelWeights levelWeights;
  if (!reduceCountChain(chain, levelWeights, reason)) return false;
  countCycleTotals(space, chain, levelWeights, serviceTime, totals);
  // The count chain has filled in first-in first-out waits by now; this call overwrites them and
  // keeps the refusals, phases and idle time, which do not depend on the order. It raises
  // totals.terms by a maximum, so that must be set beforehand.
  if (model.order == QueueOrder::lifo)
    lifoWaitingByPlace(space, chain, levelWeights, weights, serviceTime, totals.waiting, totals.terms);
  return true;
}

// A value below kUnderflowLimit is not kept with the solution's accuracy:
// it becomes 0, flagged.
void markUnderflow(double& value, bool& underflow) {
  // A value that has already vanished to exactly 0 is flagged as well.
  underflow = value < kUnderflowLimit;
  if (underflow) value = 0.0;
}

}  // namespace

double lowestDeviceRate(const TextbookModel& model) {
  double total = 0.0;
  // Adds in the same order as checkModel, so both work with the same rounded total.
  for (int k = 1; k <= 3; ++k) total += model.sourceRate[k] > 0.0 ? model.sourceRate[k] : 0.0;
  // Rates 1, 2 and 2 give 5 / 500 = 0.01. The quotient may round to just below the limit, so the
  // loop moves up one double at a time until the check's own division passes. With every source
  // off the result is 0.
  double rate = total / kMaxStepsPerService;
  while (rate > 0.0 && total / rate > kMaxStepsPerService) rate = std::nextafter(rate, 2.0 * rate);
  return rate;
}

void solveTextbookModel(const TextbookModel& model, ExactSolution& solution, ExactMethod method) {
  // Clearing first means that a refusal leaves only the reason set, and that sources which are off
  // keep their zeros.
  solution = ExactSolution{};
  solution.reason = checkModel(model, method);
  if (!solution.reason.empty()) return;

  PhaseSpace space;
  makePhaseSpace(model, space);
  const double serviceTime = 1.0 / model.deviceRate;
  PoissonWeights weights;
  computePoissonWeights(space.total, serviceTime, weights);

  CycleTotals totals;
  if (!solveChain(model, method, space, serviceTime, weights, totals, solution.reason)) return;
  double arrived = 0.0, refused = 0.0;
  for (int i = 0; i < space.sources; ++i) {
    // The totals are indexed by position among the sources that are on, the solution by source
    // number 1 to 3.
    const int k = space.source[i];
    const double rate = space.rate[i] / space.shape;  // requests per unit time
    // With 2 requests per unit time, a cycle of length 2, 0.5 refusals and a waiting integral of
    // 3, P is 0.5 / 2 / 2 = 0.125, L is 1.5, M is 0.75 and the accepted rate is 1.75. A refused
    // request counts in M with a wait of 0.
    solution.P[k] = totals.refused[i] / totals.length / rate;
    solution.L[k] = totals.waiting[i] / totals.length;
    solution.M[k] = solution.L[k] / rate;
    solution.acceptedRate[k] = rate * (1.0 - solution.P[k]);
    // Built from the phase times alone, without the rate above, so that comparing the two tests
    // the solution.
    solution.arrivalRate[k] = space.rate[i] * totals.lastPhase[i] / totals.length;
    arrived += rate;
    refused += totals.refused[i] / totals.length;
  }
  // Weighs each source by its arrivals; it is not the plain mean of the P values.
  solution.refusal = refused / arrived;
  solution.busy = serviceTime / totals.length;
  // Each cycle holds exactly one service.
  solution.throughput = 1.0 / totals.length;
  solution.emptyStart = totals.emptyStart;
  solution.meanIdle = totals.idle;
  solution.chainStates = totals.states;
  solution.poissonTerms = totals.terms;
  solution.truncation = kSeriesTolerance;

  // Has to precede the balances: std::max keeps its first argument when the second is NaN, so a
  // NaN gap would go unnoticed in selfCheck.
  bool finite = std::isfinite(solution.busy) && std::isfinite(solution.refusal);
  for (int k = 1; k <= 3; ++k)
    finite = finite && std::isfinite(solution.P[k]) && std::isfinite(solution.M[k]) && std::isfinite(solution.L[k]);
  if (!finite) {
    solution = ExactSolution{};
    solution.reason = "the solution is not finite at these parameters";
    return;
  }
  // The two balances every solution keeps, as one figure.
  double accepted = 0.0;
  for (int i = 0; i < space.sources; ++i) {
    const int k = space.source[i];
    const double rate = space.rate[i] / space.shape;
    accepted += solution.acceptedRate[k];
    solution.selfCheck = std::max(solution.selfCheck, std::fabs(solution.arrivalRate[k] / rate - 1.0));
  }
  solution.selfCheck = std::max(solution.selfCheck, std::fabs(model.deviceRate * solution.busy / accepted - 1.0));
  // Done last, so that the accepted rates, L and the balances rest on the values before they are
  // set to 0.
  for (int i = 0; i < space.sources; ++i) {
    const int k = space.source[i];
    markUnderflow(solution.P[k], solution.underflowP[k]);
    markUnderflow(solution.M[k], solution.underflowM[k]);
  }
  solution.solved = true;
}
