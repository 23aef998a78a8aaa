// Replications of a model file's variant at one device rate, in this
// process on threads (the general engine keeps no process-wide state):
// replication i (1, 2, ...) starts from variantStepSeed(replicationSeed(
// runSeed, i), rate), the seed the same replication of `--replications`
// over the same file and rate gets, so the means are the ones its
// summary.csv holds. Each realization runs until --precision or the event
// cap; per source the mean over the replications of P, M and T, and of U,
// added in the order of the replications (the same bit for bit for any
// number of threads).
#pragma once

#include <cstdint>

#include "batch/replications/variant_summary.h"
#include "batch/solve/targets.h"
#include "textbook/variant_model.h"

struct VariantReplicas {
  int replications;
  std::uint64_t runSeed;
  double precision;
  std::uint64_t maxEvents;  // 0: no cap
  int threads;
};

// Simulates `model` at device rate `rate` (the service scaled, its shape
// kept) into `step`; false when a kept SIGINT or SIGTERM stopped it before
// every replication ran.
bool simulateVariantAt(const VariantModel& model, double rate, const VariantReplicas& how, VariantSummaryStep& step);

// The upper end of the 95% interval of every source's P (and M, with a
// target for it) is at or below its target.
bool meetsByUpperBounds(const VariantSummaryStep& step, const SolveTargets& targets);
