// The replications of a batch run. The program's engine keeps its data,
// its backend and its hooks process-wide, so each replication is a forked
// child that runs the plain sweep into its folder and exits; the parent
// keeps only which replications failed and, once all have ended, reads
// their results one at a time in the order of their numbers, so the
// summary is the same bit for bit for any number of jobs.
#include "batch/replications/runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/command_sequence.h"
#include "batch/exact_values.h"
#include "batch/export/csv.h"
#include "batch/export/json.h"
#include "batch/export/output_file.h"
#include "batch/messages.h"
#include "batch/model.h"
#include "batch/replications/child_processes.h"
#include "batch/replications/folders.h"
#include "batch/replications/live_progress.h"
#include "batch/replications/record.h"
#include "batch/replications/report.h"
#include "batch/replications/seeds.h"
#include "batch/replications/summary.h"
#include "batch/replications/variant_summary.h"
#include "batch/report/from_sweep.h"
#include "batch/sweep_command.h"
#include "batch/variant_sweep.h"
#include "platform/fatal_error.h"
#include "platform/regular_file.h"

namespace {

// In the child: its sweep's lines go to progress.log in its folder, so the
// parent's stderr keeps one line per replication. When the folder cannot be
// made, stderr stays as it is and the sweep's refusal shows there. A
// progress.log that is not a regular file (a FIFO, a link, a device) is
// never opened for writing: false, with the reason in `problem`.
bool sendProgressToLog(const std::string& folder, std::string& problem) {
  ::mkdir(folder.c_str(), 0777);
  const std::string path = folder + "/" + kProgressLogName;
  int log = -1;
  int error = 0;
  switch (createRegularFile(path.c_str(), log, error)) {
    case RegularOpen::opened:
      break;
    case RegularOpen::notRegular:
      problem = problemLine(path + " is not a regular file (a FIFO, a link or a device), so the replication's "
                                   "progress cannot be written there; remove it");
      return false;
    case RegularOpen::missing:
    case RegularOpen::failed:
      return true;  // the sweep's own check of its folder says why
  }
  ::dup2(log, STDERR_FILENO);
  ::close(log);
  // The sweep's own comparison with the exact values is the parent's to
  // give, once, for the means.
  const int none = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (none >= 0) {
    ::dup2(none, STDOUT_FILENO);
    ::close(none);
  }
  return true;
}

// The whole text of a file; empty when it cannot be read (which the summary
// then reports as a results.csv with no rows).
std::string fileText(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

// The last line a failed replication wrote to its progress.log (its own
// message, as its sweep gave it); empty when there is none.
std::string lastLineOf(const std::string& path) {
  int fd = -1;
  int error = 0;
  if (openRegularFile(path.c_str(), fd, error) != RegularOpen::opened) return {};
  char tail[4096];
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const off_t from = size > static_cast<off_t>(sizeof tail) ? size - static_cast<off_t>(sizeof tail) : 0;
  const ssize_t got = size > 0 ? ::pread(fd, tail, static_cast<std::size_t>(size - from), from) : 0;
  ::close(fd);
  std::string text(tail, got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // A live bar's line ends in a carriage return; the message is after the
  // last line end of either kind.
  const std::size_t start = text.find_last_of("\n\r");
  return start == std::string::npos ? text : text.substr(start + 1);
}

// Why a replication failed, in words: the program's fatal codes named
// (101 the disk full, ...), its own last message kept.
std::string failureText(const ChildEnd& end, const std::string& folder) {
  std::string text = childEndText(end);
  if (!end.started) return text;  // no folder of its own to look into
  if (end.exited) {
    const char* meaning = end.status == kErrorDiskWrite         ? "disk full (or a file size limit reached)"
                          : end.status == kErrorAccessDenied    ? "access denied"
                          : end.status == kErrorPathNotFound    ? "path not found"
                          : end.status == kErrorTooManyOpenFiles ? "too many open files"
                          : end.status == kErrorFloatOverflow   ? "a number too large to be stored"
                                                                 : nullptr;
    if (meaning != nullptr) text = std::string(meaning) + " (" + text + ")";
  }
  const std::string log = folder + "/" + kProgressLogName;
  const std::string last = lastLineOf(log);
  if (!last.empty()) return text + ": " + nameText(last) + "; see " + log;
  if (end.exited && end.status == kErrorDiskWrite) return text + "; its own message did not fit on the disk";
  return text + "; see " + log;
}

BatchOptions replicationOptions(const BatchOptions& options, const ExactSweep& exact, std::uint64_t runSeed,
                                int replication) {
  BatchOptions one = options;
  if (options.exact) one.solvedExact = &exact;  // solved once, in the parent, before the fork
  one.replications = 0;
  one.jobs = 0;
  one.outDir = replicationFolder(replication, options.replications);
  one.report = false;  // the run's report is of the summary, in the top folder
  if (!options.modelFile.empty()) one.exact = false;  // a variant's exact values go into the summary once
  setReplicationApart(runSeed, replication, one);
  return one;
}

}  // namespace

int runReplications(const BatchOptions& options) {
  using Clock = std::chrono::steady_clock;
  const int count = options.replications;
  const int jobs = std::min(count, options.jobs > 0 ? options.jobs : availableProcessors());
  const std::uint64_t runSeed = runSeedOf(options);
  const bool variant = !options.modelFile.empty();
  ExactSweep exact;
  std::vector<VariantSolution> variantExact;
  VariantSummary variantSummary{};
  std::chrono::system_clock::time_point started;
  ReplicationSummary summary{};
  int failures = 0;

  CommandSteps command;
  command.outputs = {kSummaryCsvName, kJsonName};
  command.charts = false;
  // The exact values first, as in a sweep: a rate they cannot be found at
  // refuses the run before anything is written.
  command.check = [&](std::string& problem) {
    if (!(options.exact || options.exactOnly)) return true;
    return variant ? solveVariantSweep(options, variantExact, problem) : solveExactSweep(options, exact, problem);
  };
  int interruptedBy = 0;
  FolderLock lock{-1};
  command.run = [&](const BatchSession&, std::string& problem) {
    // The folder is this run's alone until it ends, and holds nothing of an
    // earlier run that the new summary would not describe.
    if (!holdRunFolder(options.outDir, lock, problem) || !clearEarlierRun(options.outDir, count, problem)) {
      return false;
    }
    started = std::chrono::system_clock::now();
    // One flag per replication is all the parent keeps while they run.
    std::vector<bool> failed(static_cast<std::size_t>(count) + 1, false);
    std::vector<bool> hasEnded(static_cast<std::size_t>(count) + 1, false);
    int ended = 0;
    const Clock::time_point start = Clock::now();
    LiveProgress live;
    startLiveProgress(live, count, jobs);
    ChildWatch watch;
    watch.idle = [&] { tickLiveProgress(live); };
    // A kept SIGINT or SIGTERM starts no more replications.
    watch.stopStarting = [] { return pendingSignal() != 0; };
    runInChildren(
        count, jobs,
        [&](int replication) {
          const BatchOptions one = replicationOptions(options, exact, runSeed, replication);
          joinLiveProgress(live, replication);
          std::string problem;
          if (!sendProgressToLog(one.outDir, problem)) return endCommand(kBatchRefused, problem);
          return runSweep(one);
        },
        [&](int replication, const ChildEnd& end) {
          ++ended;
          hasEnded[static_cast<std::size_t>(replication)] = true;
          endOfReplication(live, replication);
          const std::string folder = replicationFolder(replication, count);
          const std::string mark = replicationMark(options, runSeed, replication);
          const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
          if (childSucceeded(end)) {
            std::fprintf(stderr, "replication %d done (%s, %s)  %d/%d  %.1f s\n", replication, folder.c_str(),
                         mark.c_str(), ended, count, seconds);
            return;
          }
          failed[static_cast<std::size_t>(replication)] = true;
          removeLeftTemporaryFiles(folder);  // a sweep killed while it wrote leaves them
          if (pendingSignal() != 0 && end.started && !end.exited &&
              (end.status == SIGINT || end.status == SIGTERM || end.status == SIGHUP)) {
            // Stopped with the run: its own folder keeps what it finished.
            std::fprintf(stderr, "replication %d (%s, %s) interrupted; left out of the summary\n", replication,
                         folder.c_str(), mark.c_str());
            return;
          }
          ++failures;
          std::fprintf(stderr, "%s\n",
                       problemLine("replication " + std::to_string(replication) + " (" + folder + ", " + mark +
                                   ") failed: " + failureText(end, folder))
                           .c_str());
        },
        watch);
    finishLiveProgress(live);
    interruptedBy = pendingSignal();
    // Replications never started are left out as the interrupted ones are.
    for (int replication = 1; replication <= count; ++replication) {
      if (!hasEnded[static_cast<std::size_t>(replication)]) failed[static_cast<std::size_t>(replication)] = true;
    }

    // The results, one replication at a time, in the order of their numbers.
    for (int replication = 1; replication <= count; ++replication) {
      if (failed[static_cast<std::size_t>(replication)]) continue;
      const std::string folder = replicationFolder(replication, count);
      ReplicationResult result;
      std::string problem;
      const bool added = variant ? addVariantReplication(fileText(folder + "/" + kCsvName), variantSummary, problem)
                                 : readReplicationFile(folder + "/" + kCsvName, result, problem) &&
                                       addReplication(result, summary, problem);
      if (!added) {
        ++failures;
        std::fprintf(stderr, "%s\n",
                     problemLine("replication " + std::to_string(replication) + " (" + folder +
                                 ") is left out of the summary: " + problem)
                         .c_str());
      }
    }
    return true;
  };
  command.exportResults = [&](std::string& problem) {
    std::string csv;
    if (variant) {
      formatVariantSummaryCsv(variantSummary, options.exact ? &variantExact : nullptr, csv);
    } else {
      formatSummaryCsv(summary, options.exact ? &exact : nullptr, csv);
    }
    const int finished = variant ? variantSummary.replications : summary.replications;
    if (!writeOutputFile(kSummaryCsvName, csv, problem) ||
        !writeReplicationRecord(options, runSeed, failures, started, std::chrono::system_clock::now(), problem,
                                interruptedBy, finished)) {
      return false;
    }
    if (interruptedBy != 0) {
      std::fprintf(stderr, "%s: %s and run.json hold the %d replications that finished, in %s\n",
                   stoppedBy(interruptedBy).c_str(), kSummaryCsvName,
                   finished, nameText(options.outDir).c_str());
    }
    return true;
  };
  command.report = [&](ReportData& report) {
    if (variant) {
      reportFromVariantReplications(options, runSeed, variantSummary,
                                    options.exact ? variantExact : std::vector<VariantSolution>{}, report);
      return;
    }
    reportFromReplications(options, runSeed, summary, report);
    if (options.exact) addExactValues(exact, report);
  };
  command.results = [&] {
    if (!options.exact) return;
    std::string comparison;
    formatSummaryComparison(summary, exact, comparison);
    std::fputs(comparison.c_str(), stdout);
  };
  command.close = [&] {
    std::fprintf(stderr, "%s (%d failed), %d at a time; %s and run.json are in %s\n",
                 counted(count, "replication", "replications").c_str(), failures, jobs, kSummaryCsvName,
                 nameText(options.outDir).c_str());
    return failures > 0 ? kBatchReplicationFailed : 0;
  };
  const int status = runCommand(options, command);
  unlockFolder(lock);
  return status;
}
