// smo-batch: the rate sweep of menu item 2 run from the command line with
// no window, every prompt answered "go on", and its results exported: the
// program's own "laststat.rez" and "fileout.dat", a CSV table with the
// precision each step reached, and the six result charts as PNG files.
// `--show` exports a saved "laststat.rez" without running anything.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/one_based.h"
#include "platform/stored_real.h"
#include "results/results_table.h"

// ---- The command line ----------------------------------------------------
struct BatchOptions {
  OneBased<Real, 3> sourceRate;  // --sources, default 100, 101, 92
  Real rateFrom;                 // --from, default 20
  Real rateTo;                   // --to, default 30
  Real rateStep;                 // --step, default 1
  bool clockFixed;               // --clock given: every realization seeds from `clock`
  TimeOfDay clock;
  std::uint64_t maxEvents;       // --max-events; 0: no cap
  std::string outDir;            // --out, default "."
  std::string showFile;          // --show; empty: run a sweep
};

enum class BatchCommand {
  runSweep,     // run the sweep of `options`
  showResults,  // export options.showFile
  printHelp,    // `text` holds the help
  refuse,       // `text` holds one line saying what is wrong
};

struct BatchRequest {
  BatchCommand command;
  BatchOptions options;
  std::string text;
};

// Exit statuses besides 0; a failed file operation of the sweep itself ends
// the program with the fatal error report and its own code.
constexpr int kBatchRefused = 2;      // bad arguments, a sweep that cannot run, an unusable file or folder
constexpr int kBatchWriteFailed = 1;  // the CSV or a chart could not be written

// Reads the command line (argv[0] is the program). Numbers are read as the
// field editor reads them and stored as the parameters store them; a zero
// or negative rate, a text that is not a number, a bad time of day or
// event count, and every option error are refused.
void parseBatchOptions(int argc, const char* const* argv, BatchRequest& request);

// ---- What a run records beyond the results table --------------------------
struct BatchStep {
  OneBased<Real, 3> relErrP;            // the precision measures the realization ended with
  OneBased<Real, 3> relErrM;
  OneBased<std::int64_t, 3> arrivals;   // counted in this realization
  OneBased<std::int64_t, 3> refusals;
  std::uint64_t events;                 // events of the realization
  Real modelTime;                       // its model clock at the end
  bool capped;                          // ended by --max-events, not by its stopping rule
};

struct BatchSteps {
  bool recorded;  // false for a table read from a file: those columns stay empty
  OneBased<BatchStep, maxSteps> step;
};

// The CSV: a header, then one row per step of the table: rate, P1..P3,
// M1..M3, relErrP1..3, relErrM1..3, arrivals1..3, refusals1..3, events,
// modelTime and "converged" or "capped". Each real is the shortest decimal
// text that reads back as the same stored real.
void formatResultsCsv(const ResultsTable& table, const BatchSteps& steps, std::string& csv);
// The shortest decimal text that parseReal reads back as the stored value.
std::string storedRealText(Real value);

// ---- Running ---------------------------------------------------------------
// The whole of smo-batch; returns the exit status.
int runBatch(int argc, const char* const* argv);
