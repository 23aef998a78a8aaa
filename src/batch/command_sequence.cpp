// The one sequence of every smo-batch command.
#include "batch/command_sequence.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "batch/export/out_folder.h"
#include "batch/messages.h"
#include "batch/report/report_files.h"
#include "platform/graphics.h"

bool enterRunFolder(const BatchOptions& options, std::vector<const char*> outputs, std::string& problem) {
  if (options.report) outputs.insert(outputs.end(), std::begin(kReportNames), std::end(kReportNames));
  return enterOutFolder(options.outDir, outputs.data(), static_cast<int>(outputs.size()), problem);
}

void reportWritten(const BatchOptions& options) {
  if (options.report) std::fprintf(stderr, "report.html and report.pdf are in %s\n", options.outDir.c_str());
}

int runCommand(const BatchOptions& options, const CommandSteps& command) {
  std::string problem;
  if (command.check && !command.check(problem)) return endCommand(kBatchRefused, problem);
  BatchSession session(options);  // gives the starting folder back at the end
  if (!enterRunFolder(options, command.outputs, problem)) return endCommand(kBatchRefused, problem);
  if (command.charts) {
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    InitGraph(driver, mode, "");
  }
  if (command.run && !command.run(session, problem)) return endCommand(kBatchRefused, problem);
  if (!command.exportResults(problem)) return endCommand(kBatchWriteFailed, problem);
  if (options.report && command.report) {
    ReportData report;
    command.report(report);
    if (!writeReportFiles(report, problem)) return endCommand(kBatchWriteFailed, problem);
  }
  if (command.charts) CloseGraph();
  if (command.results) command.results();
  reportWritten(options);
  return command.close();
}
