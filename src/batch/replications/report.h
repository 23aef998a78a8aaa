// The report of a replicated sweep, from its summary: per device rate and
// source the mean of P and of M with the half-width of its 95% interval as
// the error bar, and what was run. With one replication there is no
// interval: P's bar is then the realization's own precision measure
// (relErrP × P), and M has none.
#pragma once

#include <cstdint>

#include "batch/options.h"
#include "batch/replications/summary.h"
#include "batch/report/report_data.h"

// Replaces `data` with the report of the replications of `options`, run
// from `runSeed`, as `summary` holds them. Exact values stay NaN for
// whoever computes them.
void reportFromReplications(const BatchOptions& options, std::uint64_t runSeed, const ReplicationSummary& summary,
                            ReportData& data);
