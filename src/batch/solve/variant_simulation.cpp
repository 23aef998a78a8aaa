// The replications of a variant at one rate, a few at once.
#include "batch/solve/variant_simulation.h"

#include <memory>
#include <vector>

#include "batch/export/output_file.h"
#include "batch/replications/seeds.h"
#include "batch/solve/program_grid.h"
#include "batch/solve/rate_search.h"
#include "batch/variant_sweep.h"

// Runs the replications of one rate as parallel jobs, then folds their estimates on the calling
// thread into one running mean per source for P, M and T and one for U. Each job writes only its
// own slots of runs and ran, so no lock is needed, and the folding in index order fixes the
// result. meetsByUpperBounds judges such a folded step against the targets.
bool simulateVariantAt(const VariantModel& model, double rate, const VariantReplicas& how, VariantSummaryStep& step) {
  const VariantModel at = atDeviceRate(model, rate);
  const int n = model.sourceCount;
  std::vector<VariantStep> runs(static_cast<std::size_t>(how.replications), VariantStep{});
  std::vector<char> ran(runs.size(), 0);  // one byte each: written from several threads
  runOnThreads(runs.size(), how.threads, [&](std::size_t i) {
    if (pendingSignal() != 0) return;  // a kept signal starts no more
    const auto engine = std::make_unique<VariantRun>();  // about 40 KB: off the stack
    VariantStep& one = runs[i];
    one.rate = rate;
    one.seed = variantStepSeed(replicationSeed(how.runSeed, static_cast<int>(i) + 1), rate);
    runVariantRealization(at, how.precision, how.maxEvents, *engine, one);
    ran[i] = 1;
  });

  step = VariantSummaryStep{};
  step.rate = rate;
  step.P.assign(static_cast<std::size_t>(n), RunningMean{});
  step.M = step.T = step.P;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // A zero flag marks a job that returned at the signal check. The step then holds only the
    // replications before it, so it must not be used after false.
    if (!ran[i]) return false;
    const VariantStep& one = runs[i];
    for (int k = 0; k < n; ++k) {
      addValue(one.estimates.source[k].P, step.P[static_cast<std::size_t>(k)]);
      addValue(one.estimates.source[k].M, step.M[static_cast<std::size_t>(k)]);
      addValue(one.estimates.source[k].T, step.T[static_cast<std::size_t>(k)]);
    }
    addValue(one.estimates.U, step.U);
    step.capped += one.capped ? 1 : 0;
  }
  return true;
}

bool meetsByUpperBounds(const VariantSummaryStep& step, const SolveTargets& targets) {
  for (std::size_t k = 0; k < step.P.size(); ++k) {
    // Negated so that a NaN bound fails the target.
    if (!(upperBound95(step.P[k]) <= targets.P)) return false;
    if (targets.hasM && !(upperBound95(step.M[k]) <= targets.M)) return false;
  }
  return true;
}
