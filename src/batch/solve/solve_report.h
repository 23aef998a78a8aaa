// The report of a design question: P and M against the device rate around
// the answer (the exact curves with the textbook model, at the answer's
// capacity for --solve capacity; the replications' means and intervals on
// the program's grid), the targets as horizontal lines and the answer as a
// vertical one, the --verify intervals at the answer, and what was asked
// and found among the facts.
#pragma once

#include "batch/options.h"
#include "batch/report/report_data.h"
#include "batch/solve/solve_outcome.h"

// Around the answer the exact curves are drawn at this many device rates,
// from the answer / kReportSpan to the answer × kReportSpan.
inline constexpr int kReportRates = 25;
inline constexpr double kReportSpan = 1.6;

void reportFromSolve(const BatchOptions& options, const SolveOutcome& outcome, int threads, ReportData& data);
