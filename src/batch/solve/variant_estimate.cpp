// A variant's answers by simulation.
#include "batch/solve/variant_estimate.h"

#include <cstdio>

#include "batch/messages.h"
#include "batch/solve/program_grid.h"
#include "batch/solve/solve_text.h"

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
  for (int i = static_cast<int>(summary.steps.size()); i >= 1; --i) {
    if (!meetsByUpperBounds(summary.steps[static_cast<std::size_t>(i - 1)], targets)) break;
    first = i;
  }
  return first;
}

bool estimateVariantCapacity(const VariantModel& model, double rate, const VariantReplicas& how,
                             const SolveTargets& targets, std::vector<VariantSummaryStep>& tried, std::string& problem) {
  tried.clear();
  problem.clear();
  VariantModel at = model;
  for (int capacity = 0; capacity <= kMaxVariantCapacity; ++capacity) {
    at.capacity = capacity;
    tried.emplace_back();
    if (!simulateVariantAt(at, rate, how, tried.back())) return false;
    std::fprintf(stderr, "%d %s: %d replications at device rate %s\n", capacity, capacity == 1 ? "place" : "places",
                 how.replications, valueText(rate, false).c_str());
    if (meetsByUpperBounds(tried.back(), targets)) return true;
  }
  const VariantSummaryStep& last = tried.back();
  std::size_t worst = 0;
  for (std::size_t k = 1; k < last.P.size(); ++k) {
    if (upperBound95(last.P[k]) > upperBound95(last.P[worst])) worst = k;
  }
  problem = problemLine("--solve capacity: the targets are not met by the upper 95% bounds at this device rate with "
                        "up to " + std::to_string(kMaxVariantCapacity) + " places (at " +
                        std::to_string(kMaxVariantCapacity) + ": P" + std::to_string(worst + 1) + " up to " +
                        valueText(upperBound95(last.P[worst]), false) + ")");
  return false;
}
