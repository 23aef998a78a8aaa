// The sweep command of smo-batch: the rate sweep of menu item 2 run with no
// window, every prompt answered "go on", and its results exported: the
// program's own "laststat.rez" and "fileout.dat", a CSV table with the
// precision each step reached, run.json, and the six result charts as PNG
// files; with --exact-only the textbook model's exact values alone, nothing
// simulated. Each replication is one of these.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_steps.h"
#include "batch/options.h"
#include "results/results_table.h"

// The files of a results table: results.csv, run.json and the six charts.
extern const std::vector<const char*> kTableOutputs;

// results.csv, run.json and the charts of `table`, each whole or not at all;
// on failure `problem` holds one line.
bool exportResults(const BatchOptions& options, const ResultsTable& table, const BatchSteps& steps,
                   std::string& problem);

// One sweep of `options` (or its exact values) exported into options.outDir;
// returns the exit status.
int runSweep(const BatchOptions& options);
