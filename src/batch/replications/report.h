// The report of a replicated sweep, from its summary: per device rate and
// source the mean of P and of M with the half-width of its 95% interval as
// the error bar, and what was run. With one replication there is no
// interval: P's bar is then the realization's own precision measure
// (relErrP × P), and M has none.
#pragma once

#include <cstdint>
#include <vector>

#include "batch/options.h"
#include "batch/replications/summary.h"
#include "batch/replications/variant_summary.h"
#include "batch/report/report_data.h"

// Replaces `data` with the report of the replications of `options`, run
// from `runSeed`, as `summary` holds them. Exact values stay NaN for
// whoever computes them.
void reportFromReplications(const BatchOptions& options, std::uint64_t runSeed, const ReplicationSummary& summary,
                            ReportData& data);

// The report of replications of a model file's variant, 1 to 16 sources:
// per device rate and source the mean of P, M and T over the replications
// with the half-width of its 95% interval, the same for U, the exact values
// when `exact` has them (one per rate), and what was run. With one
// replication the means have no interval and are marked so.
void reportFromVariantReplications(const BatchOptions& options, std::uint64_t runSeed,
                                   const VariantSummary& summary, const std::vector<VariantSolution>& exact,
                                   ReportData& data);
