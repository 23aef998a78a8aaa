// The sequence every smo-batch command runs, in one place: check what can
// be checked before anything is written, enter the --out folder once every
// output is known to be writable there, open the graphics the charts are
// drawn through, run, export, write the report when --report asks for it,
// close, and say what was done. A command fills in its steps; a new output
// of every command is one edit here. A SIGINT or SIGTERM during a step is
// kept until the step ends: a run that was stopped by it still exports what
// finished (its `run` returns true for that), and then the command ends by
// the signal, writing nothing more.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/options.h"
#include "batch/report/report_data.h"
#include "batch/session.h"

struct CommandSteps {
  std::vector<const char*> outputs;  // the files it writes (the report's are added with --report)
  bool charts;                       // draws through the program's graphics: open from `run` to the report
  // Before anything is written: false refuses the command (kBatchRefused)
  // with one line in `problem`. Empty: nothing to check.
  std::function<bool(std::string& problem)> check;
  // In the --out folder, with the session installed: false refuses the
  // command with one line in `problem`.
  std::function<bool(const BatchSession& session, std::string& problem)> run;
  // Writes the results; false: kBatchWriteFailed with one line in `problem`.
  std::function<bool(std::string& problem)> exportResults;
  std::function<void(ReportData& report)> report;  // the report's data, with --report; empty: none
  std::function<void()> results;                   // after the files, what goes to stdout; empty: nothing
  std::function<int()> close;                      // the closing line on stderr; returns the exit status
};

// Runs `command` for `options`; returns the exit status.
int runCommand(const BatchOptions& options, const CommandSteps& command);

// Enters the run's --out folder once every output is known to be writable
// there: `outputs`, and the report's files when --report asks for them (see
// enterOutFolder); false with one line in `problem` otherwise.
bool enterRunFolder(const BatchOptions& options, std::vector<const char*> outputs, std::string& problem);
// The closing line that says where the report went, when there is one.
void reportWritten(const BatchOptions& options);
