// Fills the report's data from one sweep of smo-batch (its results table
// and what the run recorded per realization) or from a saved results file.
#pragma once

#include <string>

#include "batch/batch_steps.h"
#include "batch/options.h"
#include "batch/report/report_data.h"
#include "results/results_table.h"

// One sweep: the bar of P is P's own precision measure taken as an
// interval, P × relErrP; M gets no bar (its measure is not an interval).
void reportFromSweep(const BatchOptions& options, const ResultsTable& table, const BatchSteps& steps,
                     ReportData& data);

// The exact values of --exact beside the simulated ones, row by row (the
// rows are the sweep's steps, in order).
struct ExactSweep;
void addExactValues(const ExactSweep& exact, ReportData& data);

// --exact-only: a calculation, not a simulation: the model, its
// parameters, the method and its accuracy, and the exact values alone.
void reportFromExact(const BatchOptions& options, const ExactSweep& exact, ReportData& data);

// A saved results file: P and M only, with no bars; `path` names it.
void reportFromResultsFile(const std::string& path, const ResultsTable& table, ReportData& data);
