// The dispatch of smo-batch's commands, and --show.
#include "batch/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "batch/command_sequence.h"
#include "batch/export/csv.h"
#include "batch/export/real_text.h"
#include "batch/export/json.h"
#include "batch/export/output_file.h"
#include "batch/messages.h"
#include "batch/options.h"
#include "batch/replications/runner.h"
#include "batch/report/from_sweep.h"
#include "batch/solve/solve_command.h"
#include "batch/studies/study_command.h"
#include "batch/sweep_command.h"
#include "platform/regular_file.h"
#include "results/results_file.h"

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
    case LoadProblem::countRange:
      return problemLine("--show " + inQuotes(path) + " is damaged: its count of steps lies outside 0..20");
  }
  return {};
}

// Reads the saved results file at `path` into `table`. A file that cannot
// be opened is reported here, not by the load's fatal error report.
bool readShownFile(const std::string& path, ResultsTable& table, std::string& problem) {
  struct stat info {};
  LoadProblem loaded = LoadProblem::missing;
  if (::stat(path.c_str(), &info) != 0 && errno != ENOENT) {
    // A loop of links, a folder on the way that is not one, a name too long.
    problem = problemLine("--show " + inQuotes(path) + ": " + std::strerror(errno));
    return false;
  }
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      problem = problemLine("--show " + inQuotes(path) + " is not a file");
      return false;
    }
    if (::access(path.c_str(), R_OK) != 0) {
      problem = problemLine("--show " + inQuotes(path) + ": " + std::strerror(errno));
      return false;
    }
    // Read through once here, so that a file that cannot be read (an
    // input/output error, a file of the system like /proc/self/mem) is
    // refused in one line rather than ended by the load's fatal error report.
    int fd = -1;
    int error = 0;
    if (openRegularFile(path.c_str(), fd, error) != RegularOpen::opened) {
      problem = problemLine("--show " + inQuotes(path) + ": " + std::strerror(error != 0 ? error : EINVAL));
      return false;
    }
    char record[kResultsRecordSize];
    ssize_t got = 0;
    while ((got = ::read(fd, record, sizeof record)) < 0 && errno == EINTR) {
    }
    error = errno;
    ::close(fd);
    if (got < 0) {
      problem = problemLine("--show " + inQuotes(path) + " cannot be read: " + std::strerror(error));
      return false;
    }
    loaded = loadResultsFrom(path.c_str(), table);
  }
  problem = loadProblemLine(path, loaded);
  return loaded == LoadProblem::none;
}

// A range that ends below its start sweeps its first device rate alone, as
// smo's sweep does; said in one line, since it may be a slip.
void noteRangeBelowStart(const BatchOptions& options) {
  if (!options.modelFile.empty() && !options.variantSweep) return;  // the model file's own rates
  const ModelParams& params = options.params;
  if (!(params.rateFrom > params.rateTo)) return;
  const std::string from = storedRealText(params.rateFrom);
  std::fprintf(stderr, "%s\n",
               problemLine("--from " + from + " is above --to " + storedRealText(params.rateTo) +
                           ", so the sweep runs device rate " + from + " alone, as smo's sweep does")
                   .c_str());
}

int showResults(const BatchOptions& options) {
  const auto started = std::chrono::system_clock::now();
  const std::string& path = options.showFile;
  ResultsTable table{};
  BatchSteps none{};  // nothing recorded: a results file does not hold it
  CommandSteps command;
  command.outputs = kTableOutputs;
  command.charts = true;
  // Everything is checked and read before anything is written.
  command.check = [&](std::string& problem) { return readShownFile(path, table, problem); };
  command.exportResults = [&](std::string& problem) {
    none.started = started;
    none.ended = std::chrono::system_clock::now();
    return exportResults(options, table, none, problem);
  };
  command.report = [&](ReportData& report) { reportFromResultsFile(path, table, report); };
  command.close = [&] {
    std::fprintf(stderr, "%s from %s; %s, %s and the charts are in %s\n",
                 counted(table.count, "step", "steps").c_str(), nameText(path).c_str(), kCsvName, kJsonName,
                 nameText(options.outDir).c_str());
    return 0;
  };
  return runCommand(options, command);
}

int runBatchCommand(int argc, const char* const* argv) {
  if (isStudyCommand(argc, argv)) return runStudyCommand(argc, argv);
  BatchRequest request;
  parseBatchOptions(argc, argv, request);
  switch (request.command) {
    case BatchCommand::printHelp:
    case BatchCommand::printVersion:
      std::fputs(request.text.c_str(), stdout);
      return 0;
    case BatchCommand::refuse:
      return endCommand(kBatchRefused, request.text);
    case BatchCommand::runSweep: {
      noteRangeBelowStart(request.options);
      const OutputSignalGuard removeTemporariesOnSignal;
      return runSweep(request.options);
    }
    case BatchCommand::runReplications: {
      noteRangeBelowStart(request.options);
      const OutputSignalGuard removeTemporariesOnSignal;  // the children inherit it
      return runReplications(request.options);
    }
    case BatchCommand::runSolve: {
      const OutputSignalGuard removeTemporariesOnSignal;  // the program model's replications inherit it
      return runSolve(request.options);
    }
    case BatchCommand::showResults: {
      const OutputSignalGuard removeTemporariesOnSignal;
      return showResults(request.options);
    }
  }
  return kBatchRefused;
}

}  // namespace

int runBatch(int argc, const char* const* argv) {
  try {
    return runBatchCommand(argc, argv);
  } catch (const std::bad_alloc&) {
    return endCommand(kBatchWriteFailed, problemLine("out of memory"));
  }
}
