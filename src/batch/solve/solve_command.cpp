// The --solve command: its steps in the shared sequence.
#include "batch/solve/solve_command.h"

#include <algorithm>
#include <cstdio>

#include "batch/command_sequence.h"
#include "batch/export/output_file.h"
#include "batch/export/real_text.h"
#include "batch/messages.h"
#include "batch/model.h"
#include "batch/replications/child_processes.h"
#include "batch/replications/folders.h"
#include "batch/replications/summary.h"
#include "batch/solve/program_grid.h"
#include "batch/solve/solve_json.h"
#include "batch/solve/solve_report.h"
#include "batch/solve/solve_text.h"
#include "batch/solve/variant_estimate.h"
#include "batch/solve/variant_search.h"
#include "batch/solve/variant_simulation.h"
#include "batch/variant_sweep.h"
#include "textbook/settings.h"

namespace {

TextbookModel modelOf(const BatchOptions& options, double deviceRate) {
  OneBased<double, 3> sourceRate;
  for (int k = 1; k <= 3; ++k) sourceRate[k] = options.params.sourceRate[k].value();
  return textbookModelOf(options.textbook, deviceRate, sourceRate);
}

// The exact answer, before anything is written.
bool solveExactly(const BatchOptions& options, int threads, SolveOutcome& outcome, std::string& problem) {
  outcome.exact = true;
  if (outcome.question == SolveQuestion::capacity) {
    outcome.capacityRate = options.solve.rate;
    return searchCapacity(modelOf(options, options.solve.rate), outcome.targets, outcome.capacity, problem);
  }
  return searchDeviceRate(modelOf(options, 1.0), outcome.targets, threads, outcome.rate, problem);
}

// A variant with exact values, before anything is written.
bool solveVariantExactly(const BatchOptions& options, int threads, SolveOutcome& outcome, std::string& problem) {
  outcome.exact = true;
  if (outcome.question == SolveQuestion::capacity) {
    outcome.capacityRate = options.solve.rate;
    return searchVariantCapacity(atDeviceRate(options.variant, options.solve.rate), outcome.targets,
                                 outcome.variantCapacity, problem);
  }
  return searchVariantRate(options.variant, outcome.targets, threads, outcome.rate, outcome.variantSolution, problem);
}

// A simulated variant's grid as summary.csv, the file --replications
// writes for the same model file and grid.
bool writeVariantGrid(const VariantSummary& grid, std::string& problem) {
  std::string csv;
  formatVariantSummaryCsv(grid, nullptr, csv);
  return writeOutputFile(kSummaryCsvName, csv, problem);
}

VariantReplicas replicasOf(const BatchOptions& options, int replications, int threads) {
  return VariantReplicas{replications, runSeedOf(options), options.textbook.precision, options.maxEvents, threads};
}

// A variant without exact values, by simulation: on the grid of rates, or
// over the capacities at --rate. A rate not met at --to is refused with
// the grid's summary.csv written all the same.
bool estimateVariant(const BatchOptions& options, int threads, SolveOutcome& outcome, std::string& problem) {
  outcome.exact = false;
  outcome.runSeed = runSeedOf(options);
  const VariantReplicas how = replicasOf(options, options.replications, threads);
  if (outcome.question == SolveQuestion::capacity) {
    outcome.capacityRate = options.solve.rate;
    outcome.variantGrid.sources = options.variant.sourceCount;
    outcome.variantGrid.replications = options.replications;
    if (!estimateVariantCapacity(options.variant, options.solve.rate, how, outcome.targets, outcome.variantGrid.steps,
                                 problem)) {
      return false;  // an empty problem: stopped by a signal
    }
    outcome.gridStep = static_cast<int>(outcome.variantGrid.steps.size());
    return true;
  }
  if (!estimateVariantRate(options.variant, variantSweepRates(options), how, outcome.targets, outcome.variantGrid,
                           outcome.gridStep)) {
    return false;
  }
  if (outcome.gridStep == 0) {
    // Not an answer, but the grid's means and intervals are kept, as the
    // program's model keeps its replications: the same summary.csv a met
    // target writes.
    if (!writeVariantGrid(outcome.variantGrid, problem)) return false;
    problem = problemLine("--solve rate: the targets are not met by the upper 95% bounds at --to " +
                          storedRealText(options.params.rateTo) + "; give a larger --to (the grid's " +
                          kSummaryCsvName + " is in " + options.outDir + ")");
    return false;
  }
  return true;
}

// The program's model on its grid, in the --out folder, which is this run's
// alone until it ends and holds nothing of an earlier run of replications.
bool solveOnGrid(const BatchOptions& options, int jobs, FolderLock& lock, SolveOutcome& outcome,
                 std::string& problem) {
  outcome.exact = false;
  if (!holdRunFolder(options.outDir, lock, problem) ||
      !clearEarlierRun(options.outDir, options.replications, problem)) {
    return false;
  }
  outcome.runSeed = runSeedOf(options);
  outcome.failures = runGridReplications(options, outcome.runSeed, jobs, outcome.summary);
  if (outcome.summary.replications < 2) {
    problem = problemLine("--solve: fewer than two replications ended well, so there are no intervals to answer from");
    return false;
  }
  outcome.gridStep = firstStepMeetingBounds(outcome.summary, outcome.targets);
  if (outcome.gridStep == 0) {
    problem = problemLine("--solve rate: the targets are not met by the upper 95% bounds at --to " +
                          storedRealText(options.params.rateTo) + "; give a larger --to (the replications are in " +
                          options.outDir + ")");
    return false;
  }
  return true;
}

}  // namespace

int runSolve(const BatchOptions& options) {
  const int threads = options.jobs > 0 ? options.jobs : availableProcessors();
  const bool variant = !options.modelFile.empty();
  const bool textbook = options.model == SweepModel::textbook;
  // Answered before anything is written: the textbook model and a variant with exact values.
  const bool exact = variant ? variantHasExactSolution(options.variant) : textbook;
  // Replications in folders of --out: the program's model.
  const bool program = !textbook;
  const bool summaryCsv = program || (variant && !exact && options.solve.question == SolveQuestion::rate);
  SolveOutcome outcome{};
  outcome.question = options.solve.question;
  outcome.targets = targetsOf(options.solve);
  outcome.variant = variant;

  FolderLock lock{-1};  // the program model's --out, held to the end
  CommandSteps command;
  command.outputs = {kSolveJsonName};
  if (summaryCsv) command.outputs.push_back(kSummaryCsvName);
  command.charts = false;
  command.check = [&](std::string& problem) {
    outcome.started = std::chrono::system_clock::now();
    if (!exact) return true;
    return variant ? solveVariantExactly(options, threads, outcome, problem)
                   : solveExactly(options, threads, outcome, problem);
  };
  command.run = [&](const BatchSession&, std::string& problem) {
    if (program) return solveOnGrid(options, std::min(threads, options.replications), lock, outcome, problem);
    if (!exact) return estimateVariant(options, threads, outcome, problem);
    if (options.solve.verify > 0 && variant) {
      VariantModel model = options.variant;
      if (outcome.question == SolveQuestion::capacity) model.capacity = answerCapacity(outcome);
      if (!simulateVariantAt(model, answerRate(outcome), replicasOf(options, options.solve.verify, threads),
                             outcome.variantVerification)) {
        return false;  // stopped by a signal
      }
      outcome.verified = true;
    } else if (options.solve.verify > 0) {
      TextbookModel model = modelOf(options, answerRate(outcome));
      if (outcome.question == SolveQuestion::capacity) model.capacity = outcome.capacity.capacity;
      verifyBySimulation(model, options.textbook.precision, options.maxEvents, options.solve.verify,
                         runSeedOf(options), threads, outcome.verification);
      outcome.verified = true;
    }
    return true;
  };
  command.exportResults = [&](std::string& problem) {
    outcome.ended = std::chrono::system_clock::now();
    std::string json;
    formatSolveJson(options, outcome, json);
    if (!writeOutputFile(kSolveJsonName, json, problem)) return false;
    if (!summaryCsv) return true;
    if (variant) return writeVariantGrid(outcome.variantGrid, problem);
    std::string csv;
    formatSummaryCsv(outcome.summary, nullptr, csv);
    return writeOutputFile(kSummaryCsvName, csv, problem);
  };
  command.report = [&](ReportData& report) { reportFromSolve(options, outcome, threads, report); };
  command.results = [&] {
    std::string text;
    formatSolveText(options, outcome, text);
    std::fputs(text.c_str(), stdout);
  };
  command.close = [&] {
    unlockFolder(lock);
    if (!program) {
      std::fprintf(stderr, "%s%s %s in %s\n", kSolveJsonName,
                   summaryCsv ? (std::string(" and ") + kSummaryCsvName).c_str() : "", summaryCsv ? "are" : "is",
                   options.outDir.c_str());
      return 0;
    }
    std::fprintf(stderr, "%d replications (%d failed); %s, %s and their folders are in %s\n", options.replications,
                 outcome.failures, kSolveJsonName, kSummaryCsvName, options.outDir.c_str());
    return outcome.failures > 0 ? kBatchReplicationFailed : 0;
  };
  return runCommand(options, command);
}
