// The parameter check, the size limits and the assembly of the exact
// solution from the per-cycle totals of the embedded chain.
#include "theory/exact_solution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "theory/count_chain.h"
#include "theory/phase_space.h"
#include "theory/poisson_weights.h"
#include "theory/word_chain.h"

namespace {

// Empty when the model can be solved, else the one-line reason.
std::string checkModel(const TextbookModel& model) {
  char text[240];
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
  if (!(steps <= kMaxStepsPerService)) {
    std::snprintf(text, sizeof text,
                  "the device is too slow: %.4g source phases end in one service on average, at most %g",
                  steps, kMaxStepsPerService);
    return text;
  }

  // Phase states, words and the work of the uniformization and reduction.
  const double phases = std::pow(static_cast<double>(model.shape), on);
  double words = 0.0, levelSize = 1.0, records;
  for (int l = 0; l <= model.capacity && words < 1e15; ++l, levelSize *= on) words += levelSize;
  const bool byWord = model.order == QueueOrder::lifo;
  records = byWord ? words : model.capacity + 1.0;
  const double terms = steps + 10.0 * std::sqrt(steps) + 20.0;
  const double storage = phases > 1e8 || words > 1e14
                             ? 1e300
                             : byWord ? wordChainStorage(on, static_cast<int>(phases), model.capacity)
                                      : countChainStorage(static_cast<int>(phases), model.capacity);
  const double work = phases * terms * records * phases * (on + 3.0) + 2.0 * storage * phases;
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

}  // namespace

void solveTextbookModel(const TextbookModel& model, ExactSolution& solution) {
  solution = ExactSolution{};
  solution.reason = checkModel(model);
  if (!solution.reason.empty()) return;

  PhaseSpace space;
  makePhaseSpace(model, space);
  const double serviceTime = 1.0 / model.deviceRate;
  PoissonWeights weights;
  computePoissonWeights(space.total, serviceTime, weights);

  CycleTotals totals;
  const bool solved = model.order == QueueOrder::lifo
                          ? solveWordChain(space, model.capacity, serviceTime, weights, totals, solution.reason)
                          : solveCountChain(space, model.capacity, serviceTime, weights, totals, solution.reason);
  if (!solved) return;

  double arrived = 0.0, refused = 0.0;
  for (int i = 0; i < space.sources; ++i) {
    const int k = space.source[i];
    const double rate = space.rate[i] / space.shape;  // requests per unit time
    solution.P[k] = totals.refused[i] / totals.length / rate;
    solution.L[k] = totals.waiting[i] / totals.length;
    solution.M[k] = solution.L[k] / rate;
    solution.acceptedRate[k] = rate * (1.0 - solution.P[k]);
    solution.arrivalRate[k] = space.rate[i] * totals.lastPhase[i] / totals.length;
    arrived += rate;
    refused += totals.refused[i] / totals.length;
  }
  solution.refusal = refused / arrived;
  solution.busy = serviceTime / totals.length;
  solution.throughput = 1.0 / totals.length;
  solution.emptyStart = totals.emptyStart;
  solution.meanIdle = totals.idle;
  solution.chainStates = totals.states;
  solution.poissonTerms = weights.last + 1;
  solution.truncation = weights.truncation;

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
  solution.solved = true;
}
