// The report's rows from the summary of a replicated sweep: per device rate
// and source the mean of P and of M with the half-width of its 95% interval
// as the error bar. With one replication there is no interval: P's bar is
// then the realization's own precision measure, and M has none.
#pragma once

#include "batch/replication_summary.h"
#include "batch/report_data.h"

// Fills the rows, the bar's meaning and `simulated`; the title, the model
// and the facts of the run are the caller's and are left as they are.
// Exact values stay NaN for whoever computes them.
void reportFromReplications(const ReplicationSummary& summary, ReportData& report);
