// A variant's answers by simulation.
#include "batch/solve/variant_estimate.h"

#include <cstdio>

#include "batch/messages.h"
#include "batch/solve/program_grid.h"
#include "batch/solve/solve_text.h"

// Answers a design question by simulating a variant point by point and judging each point by the
// upper ends of its intervals. The rate question runs the whole grid first and then looks for the
// answer backwards from the last rate; the capacity question stops at the first buffer that meets
// the targets. Each step is added before it is simulated, so a stopped run leaves an unfinished
// last step behind.
bool estimateVariantRate(const VariantModel& model, const std::vector<double>& rates, const VariantReplicas& how,
                         const SolveTargets& targets, VariantSummary& summary, int& step) {
  summary = VariantSummary{};
  summary.sources = model.sourceCount;
  summary.replications = how.replications;
  step = 0;
  for (std::size_t i = 0; i < rates.size(); ++i) {
    summary.steps.emplace_back();
    if (!simulateVariantAt(model, rates[i], how, summary.steps.back())) return false;
    std::fprintf(stderr, "grid rate %zu of %zu: device rate %s, %d replications\n", i + 1, rates.size(),
                 valueText(rates[i], false).c_str(), how.replications);
  }
  step = firstVariantStepMeetingBounds(summary, targets);
  return true;
}

int firstVariantStepMeetingBounds(const VariantSummary& summary, const SolveTargets& targets) {
  int first = 0;
  // Walking back from the end finds the start of the last unbroken run of met steps. For miss,
  // meet, miss, meet, meet the answer is 4, not 2, since step 3 misses again.
  for (int i = static_cast<int>(summary.steps.size()); i >= 1; --i) {
    if (!meetsByUpperBounds(summary.steps[static_cast<std::size_t>(i - 1)], targets)) break;
    first = i;
  }
  return first;
}

namespace {

// "P2 up to 0.0123": the source whose upper 95% bound of `means` is the
// highest, and that bound.
std::string highestUpperBound(const std::vector<RunningMean>& means, const char* name) {
  // `means` must hold at least one entry, as means[0] is read in any case. Of equal bounds the
  // first source is named.
  std::size_t worst = 0;
  for (std::size_t k = 1; k < means.size(); ++k) {
    if (upperBound95(means[k]) > upperBound95(means[worst])) worst = k;
  }
  return name + std::to_string(worst + 1) + " up to " + valueText(upperBound95(means[worst]), false);
}

}  // namespace

bool estimateVariantCapacity(const VariantModel& model, double rate, const VariantReplicas& how,
                             const SolveTargets& targets, std::vector<VariantSummaryStep>& tried, std::string& problem) {
  tried.clear();
  problem.clear();
  VariantModel at = model;
  for (int capacity = 0; capacity <= kMaxVariantCapacity; ++capacity) {
    at.capacity = capacity;
    tried.emplace_back();
    // `problem` is still empty here, which is how the caller tells a stopped run from targets that
    // were not met.
    if (!simulateVariantAt(at, rate, how, tried.back())) return false;
    std::fprintf(stderr, "%d %s: %d replications at device rate %s\n", capacity, capacity == 1 ? "place" : "places",
                 how.replications, valueText(rate, false).c_str());
    // Returning at once leaves the answer as the last entry of `tried`, so its capacity is
    // tried.size() - 1.
    if (meetsByUpperBounds(tried.back(), targets)) return true;
  }
  // The highest upper bound of P at 64 places, and of M with a target for
  // it, as the exact search says its values there.
  const VariantSummaryStep& last = tried.back();
  std::string reached = highestUpperBound(last.P, "P");
  if (targets.hasM) reached += ", " + highestUpperBound(last.M, "M");
  problem = problemLine("--solve capacity: the targets are not met by the upper 95% bounds at this device rate with "
                        "up to " + std::to_string(kMaxVariantCapacity) + " places (at " +
                        std::to_string(kMaxVariantCapacity) + ": " + reached + ")");
  return false;
}
