// smo-batch's commands: read the options, then run the sweep and export it,
// or export a saved results file, or print the help, or refuse; each ends
// with one line on stderr saying what it did or what is wrong.
#include "batch/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "batch/batch_messages.h"
#include "batch/csv_export.h"
#include "batch/exact_values.h"
#include "batch/json_export.h"
#include "batch/options.h"
#include "batch/out_folder.h"
#include "batch/output_file.h"
#include "batch/png_export.h"
#include "batch/report_export.h"
#include "batch/report_from_sweep.h"
#include "batch/replications.h"
#include "batch/run.h"
#include "batch/session.h"
#include "batch/studies/study_command.h"
#include "batch/variant_sweep.h"
#include "platform/graphics.h"
#include "results/results_file.h"
#include "shell/program.h"

namespace {

// What a sweep writes and what --show writes, each checked before anything
// runs: missing, or a regular file that can be written.
constexpr const char* kSweepOutputs[] = {"laststat.rez", "fileout.dat",  kCsvName,       kJsonName,
                                         kChartNames[1], kChartNames[2], kChartNames[3], kChartNames[4],
                                         kChartNames[5], kChartNames[6]};
// The sweep's list without laststat.rez and fileout.dat, which neither --show nor --exact-only
// writes, so the state of those two files in the folder is no ground for refusing such a run. A
// file that exportResults or runExactOnly starts to write belongs here too, or it goes unchecked.
constexpr const char* kShowOutputs[] = {kCsvName,       kJsonName,      kChartNames[1], kChartNames[2],
                                        kChartNames[3], kChartNames[4], kChartNames[5], kChartNames[6]};
// Taken from the arrays themselves, 10 and 8 names here, so a name added above is counted; sizeof
// works for this only while the lists are arrays and not pointers.
constexpr int kSweepOutputCount = sizeof kSweepOutputs / sizeof kSweepOutputs[0];
constexpr int kShowOutputCount = sizeof kShowOutputs / sizeof kShowOutputs[0];


// results.csv, run.json and the charts, each whole or not at all.
bool exportResults(const BatchOptions& options, const ResultsTable& table, const BatchSteps& steps,
                   std::string& problem) {
  // Both texts are complete before the first file is written. The && chain stops at the first
  // failure, so problem describes that one and the later files are not tried; results.csv and
  // run.json stay behind when a chart fails. The callers open the graphics first, since the charts
  // are drawn.
  std::string csv;
  formatResultsCsv(table, steps, csv);
  std::string json;
  formatRunJson(options, table, steps, json);
  return writeCsvFile(csv, problem) && writeJsonFile(json, problem) && writeChartFiles(table, problem);
}

// --exact-only: the exact values over the range, nothing simulated.
int runExactOnly(const BatchOptions& options) {
  std::string problem;
  ExactSweep exact;
  // Solved before the folder is entered, so a device rate without a solution refuses the run with
  // nothing written.
  if (!solveExactSweep(options, exact, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }
  BatchSession session(options);
  if (!enterRunFolder(options, kShowOutputs, kShowOutputCount, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  // Only the charts need the display.
  InitGraph(driver, mode, "");
  ResultsTable table;
  exactResultsTable(options, exact, table);
  BatchSteps steps{};
  // One reading of the clock serves both ends, so the recorded run has a length of exactly zero.
  steps.started = steps.ended = std::chrono::system_clock::now();
  // A plain pointer to the local above: exact must outlive every use of steps, and nobody may free
  // it.
  steps.exact = &exact;
  std::string csv, json;
  // The CSV comes straight from the exact values, while run.json and the charts see them through
  // the table.
  formatExactCsv(exact, csv);
  formatRunJson(options, table, steps, json);
  if (!writeCsvFile(csv, problem) || !writeJsonFile(json, problem) || !writeChartFiles(table, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  if (options.report) {
    // Nothing was simulated: the report draws the exact curves alone.
    ReportData report;
    reportFromSweep(options, table, steps, report);
    // These changes must follow reportFromSweep, which fills the rows from a table that here holds
    // exact values; left alone, they would pass for simulated ones. NaN marks "no value", where 0
    // could be read as a result.
    report.simulated = false;
    for (ReportRow& row : report.rows) {
      for (int k = 1; k <= 3; ++k) row.P[k].value = row.M[k].value = NAN;
      row.replications = 0;
    }
    if (!writeReportFiles(report, problem)) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return kBatchWriteFailed;
    }
  }
  CloseGraph();
  reportWritten(options);
  std::fprintf(stderr, "exact values at %d device rates; %s, %s and the charts are in %s\n", exact.count, kCsvName,
               kJsonName, options.outDir.c_str());
  return 0;
}

}  // namespace

int runSweep(const BatchOptions& options) {
  // A model file is looked at first, so with both options set the variant sweep runs and has to
  // deal with exactOnly itself.
  if (!options.modelFile.empty()) return runVariantSweep(options);
  if (options.exactOnly) return runExactOnly(options);
  std::string problem;
  // The exact values first: a rate they cannot be found at refuses the run
  // before anything is written.
  ExactSweep exact;
  if (options.exact && !solveExactSweep(options, exact, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }
  BatchSession session(options);
  if (!enterRunFolder(options, kSweepOutputs, kSweepOutputCount, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }

  BatchSteps steps;
  SweepProgress progress;
  // A stopped sweep counts as refused and not as a failed write, because no export has been tried
  // yet.
  if (!runBatchSweep(options, session, steps, progress)) {
    std::fprintf(stderr, "%s\n", problemLine("the sweep was stopped; nothing was saved").c_str());
    return kBatchRefused;
  }
  // The sweep leaves its table in the program-level data; this is a reference, not a copy, so it
  // must not be reset before the last use below.
  const ProgramData& data = program;
  // Set before the export, so that run.json and the report are formed from steps that already
  // carry the exact values.
  if (options.exact) steps.exact = &exact;
  if (!exportResults(options, data.resultsTable, steps, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  if (options.report) {
    ReportData report;
    reportFromSweep(options, data.resultsTable, steps, report);
    if (!writeReportFiles(report, problem)) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return kBatchWriteFailed;
    }
  }
  CloseGraph();
  // The comparison goes to stdout and the status lines to stderr, so it can be piped on its own.
  // It is printed after the last file is written, so a failed write leaves stdout empty.
  if (options.exact) {
    std::string comparison;
    formatExactComparison(data.resultsTable, steps, exact, comparison);
    std::fputs(comparison.c_str(), stdout);
  }
  reportWritten(options);
  std::fprintf(stderr, "%d realizations (%d capped); laststat.rez, fileout.dat, %s, %s and the charts are in %s\n",
               static_cast<int>(data.resultsTable.count), steps.capped, kCsvName, kJsonName, options.outDir.c_str());
  return 0;
}

namespace {

// Says why a saved results file cannot be shown, as the results view checks it.
std::string loadProblemLine(const std::string& path, LoadProblem problem) {
  switch (problem) {
    case LoadProblem::none:
      return {};
    case LoadProblem::missing:
      return problemLine("--show " + inQuotes(path) + ": no such file (no sweep saved there)");
    case LoadProblem::tooShort:
      return problemLine("--show " + inQuotes(path) + " is damaged: shorter than one record (" +
                         std::to_string(kResultsRecordSize) + " bytes)");
    // The limits are spelled out in the text, so a change of the range the loader accepts needs a
    // change here as well.
    case LoadProblem::countRange:
      return problemLine("--show " + inQuotes(path) + " is damaged: its count of steps lies outside 0..20");
  }
  return {};
}

// The saved file is loaded before enterRunFolder because a relative path is meant from the folder
// the command was started in, not from the output folder.
int showResults(const BatchOptions& options) {
  const auto started = std::chrono::system_clock::now();
  // Everything is checked and read before anything is written. A file that
  // cannot be opened is reported here, not by the load's fatal error report.
  const std::string& path = options.showFile;
  ResultsTable table{};
  struct stat info {};
  // Stays "missing" when stat fails, since the load is then skipped and the check below picks the
  // message from this value.
  LoadProblem loaded = LoadProblem::missing;
  if (::stat(path.c_str(), &info) == 0) {
    // stat follows links, so a link to a regular file is accepted, while a folder or a device is
    // refused before the load can open it.
    if (!S_ISREG(info.st_mode)) {
      std::fprintf(stderr, "%s\n", problemLine("--show " + inQuotes(path) + " is not a file").c_str());
      return kBatchRefused;
    }
    if (::access(path.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "%s\n", problemLine("--show " + inQuotes(path) + ": " + std::strerror(errno)).c_str());
      return kBatchRefused;
    }
    loaded = loadResultsFrom(path.c_str(), table);
  }
  if (loaded != LoadProblem::none) {
    std::fprintf(stderr, "%s\n", loadProblemLine(path, loaded).c_str());
    return kBatchRefused;
  }

  std::string problem;
  BatchSession session(options);
  if (!enterRunFolder(options, kShowOutputs, kShowOutputCount, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  InitGraph(driver, mode, "");
  BatchSteps none{};  // nothing recorded: a results file does not hold it
  none.started = started;
  // The span covers the checks, the reading and the opening of the display, but not the export,
  // whose run.json already needs both times.
  none.ended = std::chrono::system_clock::now();
  if (!exportResults(options, table, none, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  if (options.report) {
    ReportData report;
    reportFromResultsFile(path, table, report);
    if (!writeReportFiles(report, problem)) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return kBatchWriteFailed;
    }
  }
  CloseGraph();
  reportWritten(options);
  std::fprintf(stderr, "%d steps from %s; %s, %s and the charts are in %s\n", static_cast<int>(table.count),
               path.c_str(), kCsvName, kJsonName, options.outDir.c_str());
  return 0;
}

}  // namespace

// Study commands are recognised from the raw arguments and never reach parseBatchOptions. For the
// rest, the parser settles the command and its text, and the value returned here is the exit
// status.
int runBatch(int argc, const char* const* argv) {
  if (isStudyCommand(argc, argv)) return runStudyCommand(argc, argv);
  BatchRequest request;
  parseBatchOptions(argc, argv, request);
  switch (request.command) {
    case BatchCommand::printHelp:
    case BatchCommand::printVersion:
      // Printed as it stands, with no newline added, and to stdout because the user asked for it;
      // a refusal goes to stderr.
      std::fputs(request.text.c_str(), stdout);
      return 0;
    case BatchCommand::refuse:
      std::fprintf(stderr, "%s\n", request.text.c_str());
      return kBatchRefused;
    // The braces give the guard a scope of its own: without them the later case labels would jump
    // past its initialisation, which does not compile. It lives until runSweep has returned, so it
    // covers every file the run writes.
    case BatchCommand::runSweep: {
      const OutputSignalGuard removeTemporariesOnSignal;
      return runSweep(request.options);
    }
    case BatchCommand::runReplications: {
      const OutputSignalGuard removeTemporariesOnSignal;  // the children inherit it
      return runReplications(request.options);
    }
    case BatchCommand::showResults: {
      const OutputSignalGuard removeTemporariesOnSignal;
      return showResults(request.options);
    }
  }
  // Reached only by a command value outside the enumerators above, as each case returns; it must
  // not look like success.
  return kBatchRefused;
}
