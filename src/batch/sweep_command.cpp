// The sweep command: the sweep through the program's engine, or the exact
// values over the range, exported by the one command sequence.
#include "batch/sweep_command.h"

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>

#include "batch/command_sequence.h"
#include "batch/exact_values.h"
#include "batch/export/csv.h"
#include "batch/export/json.h"
#include "batch/export/output_file.h"
#include "batch/export/png.h"
#include "batch/export/real_text.h"
#include "batch/messages.h"
#include "batch/progress.h"
#include "batch/report/from_sweep.h"
#include "batch/run.h"
#include "batch/variant_sweep.h"
#include "shell/program.h"

const std::vector<const char*> kTableOutputs = {kCsvName,       kJsonName,      kChartNames[1], kChartNames[2],
                                                kChartNames[3], kChartNames[4], kChartNames[5], kChartNames[6]};

bool exportResults(const BatchOptions& options, const ResultsTable& table, const BatchSteps& steps,
                   std::string& problem) {
  return writeMadeFile(
             kCsvName, [&](std::string& csv) { formatResultsCsv(table, steps, csv); },
             problem) &&
         writeMadeFile(
             kJsonName, [&](std::string& json) { formatRunJson(options, table, steps, json); },
             problem) &&
         writeChartFiles(table, problem);
}

namespace {

// --exact-only: the exact values over the range, nothing simulated. Up to
// 20 rates the screen charts are drawn from them; beyond, the results table
// cannot hold them, and only results.csv, run.json and the report are made.
int runExactOnly(const BatchOptions& options) {
  ExactSweep exact;
  ResultsTable table;
  bool charted = false;
  BatchSteps steps{};
  CommandSteps command;
  command.outputs = kTableOutputs;
  command.charts = true;
  command.check = [&](std::string& problem) { return solveExactSweep(options, exact, problem); };
  command.run = [&](const BatchSession&, std::string&) {
    charted = exactResultsTable(options, exact, table);
    steps.started = steps.ended = std::chrono::system_clock::now();
    steps.exact = &exact;
    return true;
  };
  command.exportResults = [&](std::string& problem) {
    return writeMadeFile(kCsvName, [&](std::string& csv) { formatExactCsv(exact, csv); }, problem) &&
           writeMadeFile(
               kJsonName, [&](std::string& json) { formatRunJson(options, table, steps, json); }, problem) &&
           (!charted || writeChartFiles(table, problem));
  };
  command.report = [&](ReportData& report) { reportFromExact(options, exact, report); };
  command.results = [&] {
    std::string text;
    formatExactTable(exact, text);
    std::fputs(text.c_str(), stdout);
  };
  command.close = [&] {
    std::fprintf(stderr, "exact values at %s; %s, %s%s are in %s\n",
                 counted(exact.count, "device rate", "device rates").c_str(), kCsvName, kJsonName,
                 charted ? " and the charts" : "", nameText(options.outDir).c_str());
    return 0;
  };
  return runCommand(options, command);
}

}  // namespace

int runSweep(const BatchOptions& options) {
  if (!options.modelFile.empty()) return runVariantSweep(options);
  if (options.exactOnly) return runExactOnly(options);
  const ResultsTable& table = program.resultsTable;
  ExactSweep exact;
  BatchSteps steps;
  CommandSteps command;
  command.outputs = {"laststat.rez", "fileout.dat"};
  command.outputs.insert(command.outputs.end(), kTableOutputs.begin(), kTableOutputs.end());
  command.charts = true;
  // The exact values first: a rate they cannot be found at refuses the run
  // before anything is written.
  command.check = [&](std::string& problem) {
    if (!options.exact) return true;
    if (options.solvedExact == nullptr) return solveExactSweep(options, exact, problem);
    exact = *options.solvedExact;  // a replication: its parent solved them once for all
    return true;
  };
  ResultsTable finished;  // a sweep stopped by a signal: the realizations before the stopped one
  command.run = [&](const BatchSession& session, std::string& problem) {
    SweepProgress progress;
    const bool ran = runBatchSweep(options, session, steps, progress);
    if (options.exact) steps.exact = &exact;
    if (!ran && pendingSignal() != 0 && table.count >= 1) {
      // Stopped by SIGINT or SIGTERM: the last realization did not finish.
      finished = table;
      finished.count = static_cast<decltype(finished.count)>(table.count - 1);
      steps.interrupted = true;
      steps.interruptedRate = table.rate[table.count];
      steps.signal = pendingSignal();
      return true;
    }
    if (!ran) {
      problem = problemLine("the sweep was stopped; nothing was saved");
      return false;
    }
    return true;
  };
  command.exportResults = [&](std::string& problem) {
    if (!steps.interrupted) return exportResults(options, table, steps, problem);
    // What finished, without the charts: the sweep saved no results file to
    // draw them from.
    if (!writeMadeFile(kCsvName, [&](std::string& csv) { formatResultsCsv(finished, steps, csv); }, problem) ||
        !writeMadeFile(
            kJsonName, [&](std::string& json) { formatRunJson(options, finished, steps, json); }, problem)) {
      return false;
    }
    std::fprintf(stderr, "%s in the realization at rate %s: %s and %s hold the %d that finished, in %s\n",
                 stoppedBy(steps.signal).c_str(),
                 storedRealText(steps.interruptedRate).c_str(), kCsvName, kJsonName,
                 static_cast<int>(finished.count), nameText(options.outDir).c_str());
    return true;
  };
  command.report = [&](ReportData& report) { reportFromSweep(options, table, steps, report); };
  command.results = [&] {
    if (!options.exact) return;
    std::string comparison;
    formatExactComparison(table, steps, exact, comparison);
    std::fputs(comparison.c_str(), stdout);
  };
  command.close = [&] {
    std::fprintf(stderr, "%s (%d capped); laststat.rez, fileout.dat, %s, %s and the charts are in %s\n",
                 counted(table.count, "realization", "realizations").c_str(), steps.capped, kCsvName, kJsonName,
                 nameText(options.outDir).c_str());
    return 0;
  };
  return runCommand(options, command);
}
