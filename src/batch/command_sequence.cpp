// The one sequence of every smo-batch command.
#include "batch/command_sequence.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <new>

#include "batch/export/out_folder.h"
#include "batch/export/output_file.h"
#include "batch/messages.h"
#include "batch/report/report_files.h"
#include "platform/graphics.h"

bool enterRunFolder(const BatchOptions& options, std::vector<const char*> outputs, std::string& problem) {
  if (options.report) outputs.insert(outputs.end(), std::begin(kReportNames), std::end(kReportNames));
  return enterOutFolder(options.outDir, outputs.data(), static_cast<int>(outputs.size()), problem);
}

namespace {

int runSequence(const BatchOptions& options, const CommandSteps& command) {
  std::string problem;
  // A SIGINT or SIGTERM kept while a step ran ends the command between
  // steps: after the results are written, nothing more is (see
  // export/output_file.h).
  const auto endIfInterrupted = [] {
    if (pendingSignal() != 0) endByPendingSignal();
  };
  if (command.check && !command.check(problem)) return endCommand(kBatchRefused, problem);
  endIfInterrupted();
  BatchSession session(options);  // gives the starting folder back at the end
  if (!enterRunFolder(options, command.outputs, problem)) return endCommand(kBatchRefused, problem);
  if (command.charts) {
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    InitGraph(driver, mode, "");
  }
  bool ran = true;
  if (command.run) {
    const SignalDeferral keepTheFirstSignal;  // the run stops at it and what finished is still written
    ran = command.run(session, problem);
  }
  if (!ran) {
    endIfInterrupted();
    return endCommand(kBatchRefused, problem);
  }
  if (!command.exportResults(problem)) return endCommand(kBatchWriteFailed, problem);
  endIfInterrupted();
  if (options.report && command.report) {
    ReportData report;
    try {
      command.report(report);
    } catch (const std::bad_alloc&) {
      outOfMemory(kReportNames[0], problem);  // the first of the report's files, none of which is written
      return endCommand(kBatchWriteFailed, problem);
    }
    if (options.logP) report.pAxis = ReportData::PAxis::log;
    if (!writeReportFiles(report, problem)) return endCommand(kBatchWriteFailed, problem);
  }
  if (command.charts) CloseGraph();
  if (command.results) command.results();
  reportWritten(options);
  endIfInterrupted();
  return command.close();
}

}  // namespace

void reportWritten(const BatchOptions& options) {
  if (options.report) {
    std::fprintf(stderr, "report.html, report.pdf and the charts as report-P/M .png, .svg and .pdf are in %s\n",
                 nameText(options.outDir).c_str());
  }
}

int runCommand(const BatchOptions& options, const CommandSteps& command) {
  try {
    return runSequence(options, command);
  } catch (const std::bad_alloc&) {
    // What the exports did not catch themselves: the files are whole or
    // absent all the same, as each is renamed into place only once written.
    return endCommand(kBatchWriteFailed, problemLine("out of memory"));
  }
}
