// smo-batch's command line: the options, their parse into BatchOptions, the
// help built from the same definitions, and the refusal of bad arguments in
// one line. Every option is one row of the table in options.cpp: its help,
// the models it applies to and its reader.
#pragma once

#include <cstdint>
#include <string>

#include "params/model_params.h"
#include "platform/clock.h"
#include "platform/one_based.h"
#include "platform/stored_real.h"
#include "batch/solve/solve_settings.h"
#include "shell/program.h"
#include "textbook/settings.h"
#include "textbook/variant_model.h"

struct ExactSweep;

struct BatchOptions {
  ModelParams params;            // --sources (default 100, 101, 92), --from (20), --to (30), --step (1),
                                 // stored as the parameter list stores them; the source rates are phase
                                 // rates (--arrival-rates times the shape for the textbook model)
  SweepModel model;              // --model program|textbook, default program
  TextbookSettings textbook;     // --shape, --capacity, --order, --precision, --seed (textbook model only)
  bool exact;                    // --exact: the exact values beside the simulated ones (textbook model only)
  bool exactOnly;                // --exact-only: the exact values alone, nothing simulated
  const ExactSweep* solvedExact = nullptr;  // --exact: the values already solved, by the parent of a
                                            // replication (its fork holds them); null: the sweep solves them
  bool clockFixed;               // --clock given: every realization seeds from `clock`
  TimeOfDay clock;
  std::uint64_t maxEvents;       // --max-events, default kDefaultMaxEvents; 0: no cap
  std::string outDir;            // --out, default "."
  std::string showFile;          // --show; empty: run a sweep
  bool report;                   // --report: report.html, report.pdf and the report charts as well
  bool logP;                     // --log-p: the report's P on a log axis
  int replications;              // --replications; 0: one sweep, no replications
  int jobs;                      // --jobs: replications run at once; 0: one per processor
  std::string modelFile;         // --model-file; empty: the model of --model and its options
  VariantModel variant;          // the model file's model
  bool variantSweep;             // --from, --to or --step given with --model-file: the device rate is swept
                                 // (the service keeps its shape); else one realization at the file's rate
  SolveSettings solve;           // --solve, --target-p, --target-m, --rate, --verify: the design question
};

// The cap on the events of one realization when --max-events is not given:
// a few seconds of one realization, so that a batch run always ends.
constexpr std::uint64_t kDefaultMaxEvents = 100000000;

enum class BatchCommand {
  runSweep,     // run the sweep of `options`
  runReplications,  // run options.replications sweeps of `options`
  showResults,  // export options.showFile
  runSolve,     // answer options.solve
  printHelp,    // `text` holds the help
  printVersion, // `text` holds the version line
  refuse,       // `text` holds one line saying what is wrong
};

struct BatchRequest {
  BatchCommand command;
  BatchOptions options;
  std::string text;
};

// Exit statuses besides 0; a failed file operation of the sweep itself ends
// the program with the fatal error report and its own code, and SIGINT or
// SIGTERM end it by that signal.
constexpr int kBatchRefused = 2;      // bad arguments, a sweep that cannot run, an unusable file or folder
constexpr int kBatchWriteFailed = 1;  // results.csv, run.json, a chart or a report file could not be written
constexpr int kBatchReplicationFailed = 3;  // a replication failed; the summary holds the others

// Reads the command line (argv[0] is the program). Numbers are read as the
// field editor reads them and stored as the parameters store them; a zero
// or negative rate, a text that is not a number, a bad time of day or
// event count, and every option error are refused.
void parseBatchOptions(int argc, const char* const* argv, BatchRequest& request);
