// The exact answers of a variant.
#include "batch/solve/variant_search.h"

#include <cmath>
#include <cstdio>

#include "batch/messages.h"
#include "theory/variant_chain.h"

namespace {

// Finds the smallest device rate or buffer at which a variant's exact solution meets the targets.
// Both searches may walk a simpler chain, chosen by searchedModel, and then solve the answer again
// in the file's own discipline, so that the values reported belong to the model asked about.
// solveAt is the one way to a solution: it gives either finite numbers or a reason, and the
// searches put that reason into `problem`.
constexpr int kMaxDoublings = 200;

std::string rateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

// The chain the search solves: first-in first-out where that keeps P.
VariantModel searchedModel(const VariantModel& model, const SolveTargets& targets) {
  VariantModel searched = model;
  // The order of service is changed only when P alone is asked for and a full buffer refuses. A
  // target for M needs the file's own discipline, because the waiting depends on the order.
  if (!targets.hasM && model.whenFull == WhenFull::refuse) searched.discipline = Discipline::fifo;
  return searched;
}

// The variant at `rate`, solved when the limits take it.
bool solveAt(const VariantModel& model, double rate, VariantSolution& solution) {
  const VariantModel at = atDeviceRate(model, rate);
  // Cleared first so that no values or reason of an earlier attempt survive in a solution that is
  // used again.
  solution = VariantSolution{};
  if (!variantSolvable(at, solution.reason)) return false;
  solveVariant(at, solution);
  // The targets of 1 are placeholders: only whether the excess is NaN matters, and that happens
  // when some P or M is not finite.
  if (solution.solved && std::isnan(targetExcess(solution, SolveTargets{1.0, true, 1.0}))) {
    // A chain whose numbers ran out of range (a very slow device) is no answer.
    solution.solved = false;
    solution.reason = "its values are not finite numbers at this rate";
  }
  return solution.solved;
}

// "P2 = 0.0132": the largest of `values`, named.
std::string worstText(const std::vector<double>& values, const char* name) {
  std::size_t worst = 0;
  for (std::size_t k = 1; k < values.size(); ++k) {
    if (values[k] > values[worst]) worst = k;
  }
  char text[64];
  // With no values the text shows a NaN and does not read values[0].
  std::snprintf(text, sizeof text, "%s%zu = %.6g", name, worst + 1, values.empty() ? NAN : values[worst]);
  return text;
}

}  // namespace

bool variantHasExactSolution(const VariantModel& model) {
  for (int k = 1; k <= model.sourceCount; ++k) {
    if (!isPhaseType(model.interval[k])) return false;
  }
  // A constant service time has an exact solution although it is not phase-type; the intervals of
  // the sources have no such exception.
  return isPhaseType(model.service) || model.service.kind == DistributionKind::constant;
}

// Meant for a model that variantHasExactSolution turned down: it names the first source at fault
// and, finding none, puts it down to the service.
std::string variantWithoutExactText(const VariantModel& model) {
  for (int k = 1; k <= model.sourceCount; ++k) {
    if (!isPhaseType(model.interval[k])) {
      return "source " + std::to_string(k) + " has " + distributionName(model.interval[k].kind) + " intervals";
    }
  }
  return std::string("its service is ") + distributionName(model.service.kind);
}

bool searchVariantRate(const VariantModel& model, const SolveTargets& targets, int threads, RateSearch& search,
                       VariantSolution& solution, std::string& problem) {
  const VariantModel searched = searchedModel(model, targets);
  double sum = 0.0;
  for (int k = 1; k <= model.sourceCount; ++k) sum += 1.0 / model.interval[k].mean;
  // The walk starts at one five-hundredth of the sources' total rate. Mean intervals of 0.5 and 1
  // give 2 + 1 = 3 and a slowest rate of 0.006.
  const double slowest = sum / 500.0;
  // The size of a chain does not change with the rate: refused before any
  // solve when even the fastest device of the walk cannot be solved, in
  // the chain searched or in the file's own discipline (the answer's).
  std::string reason;
  const double fastest = std::ldexp(slowest, kMaxDoublings);
  if (!variantSolvable(atDeviceRate(searched, fastest), reason) ||
      !variantSolvable(atDeviceRate(model, fastest), reason)) {
    problem = problemLine("--solve rate: " + reason);
    return false;
  }
  double lowest = 0.0;
  int tried = 0;
  VariantSolution first;
  // Doubles the rate until the chain can be solved, with 0.0 meaning not found yet. `tried` also
  // counts the successful attempt: a failure at d = 0 and a success at d = 1 leave it at 2.
  for (int d = 0; d <= kMaxDoublings && lowest == 0.0; ++d, ++tried) {
    if (solveAt(searched, std::ldexp(slowest, d), first)) lowest = std::ldexp(slowest, d);
  }
  if (lowest == 0.0) {
    problem = problemLine("--solve rate: no device rate up to " + rateText(std::ldexp(slowest, kMaxDoublings)) +
                          " can be solved: " + first.reason);
    return false;
  }
  // Each probe solves into its own local solution and only reads what it captures, so no probe
  // depends on another. A rate that cannot be solved is reported with its reason and a NaN excess.
  const RateProber probe = [&](double rate) {
    VariantSolution at;
    const bool solved = solveAt(searched, rate, at);
    return RateProbe{solved, solved ? targetExcess(at, targets) : NAN, at.reason};
  };
  if (!searchRateBy(lowest, probe, threads, search, problem)) return false;
  search.solves += tried + 1;  // the slowest rates tried, and the answer in the file's discipline
  // The rate was found on the searched chain; the file's own chain can still fail at it, so this
  // result is checked too.
  if (!solveAt(model, search.rate, solution)) {
    problem = problemLine("--solve rate: the exact solution at device rate " + rateText(search.rate) +
                          " cannot be found: " + solution.reason);
    return false;
  }
  return true;
}

// Goes up one place at a time, so the first capacity that meets the targets is the smallest, and
// every one below it has been solved and has missed.
bool searchVariantCapacity(const VariantModel& model, const SolveTargets& targets, VariantCapacitySearch& search,
                           std::string& problem) {
  search = VariantCapacitySearch{};
  VariantModel searched = searchedModel(model, targets);
  const double rate = deviceRateOf(model);
  VariantSolution last;
  for (int capacity = kVariantFirstCapacity; capacity <= kMaxVariantCapacity; ++capacity) {
    searched.capacity = capacity;
    VariantSolution solution;
    const bool solved = solveAt(searched, rate, solution);
    ++search.solves;
    if (!solved) {
      const std::string places = std::to_string(capacity) + (capacity == 1 ? " place" : " places");
      // A failure at the first capacity says nothing about the targets. Later the message can add
      // what is known: failing at 12 places, it says that the targets are not met with at most 11.
      problem = problemLine(
          capacity == kVariantFirstCapacity
              ? "--solve capacity: the exact solution with " + places + " cannot be found: " + solution.reason
              : "--solve capacity: the targets are not met with at most " + std::to_string(capacity - 1) +
                    " places, and " + places + " cannot be solved: " + solution.reason);
      return false;
    }
    if (!meetsTargets(targetExcess(solution, targets))) {
      // Kept for the message after the loop, where it is the solution at the largest capacity.
      last = solution;
      continue;
    }
    search.capacity = capacity;
    // Starts from the file's model, not the searched one, so the values at the answer and one
    // place below are in the file's own discipline.
    VariantModel at = model;
    at.capacity = capacity;
    // At the first capacity of the walk there is no smaller buffer to compare with.
    search.hasBelow = capacity > kVariantFirstCapacity;
    bool ok = solveAt(at, rate, search.solution);
    if (ok && search.hasBelow) {
      at.capacity = capacity - 1;
      ok = solveAt(at, rate, search.below);
    }
    search.solves += search.hasBelow ? 2 : 1;
    if (!ok) {
      // If the answer itself was solved, the failure came from the capacity below it, and that
      // solution's reason is the one to show.
      problem = problemLine("--solve capacity: the exact solution at the answer, " + std::to_string(capacity) +
                            " places, cannot be found in the file's discipline: " +
                            (search.solution.solved ? search.below.reason : search.solution.reason));
      return false;
    }
    return true;
  }
  std::string worst = worstText(last.P, "P");
  if (targets.hasM) worst += ", " + worstText(last.M, "M");
  problem = problemLine("--solve capacity: the targets cannot be met at this device rate with up to " +
                        std::to_string(kMaxVariantCapacity) + " places (at " + std::to_string(kMaxVariantCapacity) +
                        ": " + worst + ")");
  return false;
}
