// An output of smo-batch written whole or not at all, as every file is
// (platform/replace_file.h): its bytes go to a new temporary file beside it,
// which is renamed over NAME once complete and on the disk, so a reader or
// a kill never sees a cut file. While output signals are installed, SIGINT,
// SIGTERM and SIGHUP (a closed terminal, taken as SIGTERM) remove the
// temporary files under way and end the process by the same signal; but while a SignalDeferral is in force (a sweep or
// replications running) the first one is kept (pendingSignal): the command
// stops its sweep at the next check, writes what finished and ends by that
// signal (endByPendingSignal), and only a second one ends it at once.
// Failures are said in one line naming the file.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/replace_file.h"

// Installs the SIGINT, SIGTERM and SIGHUP handlers; the guard puts back the
// previous ones when it ends.
class OutputSignalGuard {
 public:
  OutputSignalGuard();
  ~OutputSignalGuard();
  OutputSignalGuard(const OutputSignalGuard&) = delete;
  OutputSignalGuard& operator=(const OutputSignalGuard&) = delete;

 private:
  struct sigaction interrupt_;
  struct sigaction terminate_;
  struct sigaction hangUp_;
};

// Keeps the first SIGINT or SIGTERM for its lifetime instead of ending the
// process at once (inherited by forked children).
class SignalDeferral {
 public:
  SignalDeferral();
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;
};

// The signal kept since the guard was installed, or else the one a parent
// asks to stop by (followStopRequests); 0: none.
int pendingSignal();
// In a replication's child: a signal the parent stores at `request` counts
// as kept here.
void followStopRequests(const std::atomic<int>* request);
// Removes the temporary files under way and ends the process by the kept
// signal, with the status a shell shows for it.
[[noreturn]] void endByPendingSignal();
// The name of a stopping signal as run.json records it: "SIGINT",
// "SIGTERM", "SIGHUP" (a closed terminal, handled as SIGTERM), or "other".
const char* stopSignalName(int signal);
// How it stopped a run, for the closing line: "interrupted by SIGINT",
// "ended by SIGTERM", "ended by SIGHUP".
std::string stoppedBy(int signal);

// The file `name` in the current folder, streamed: begin, write the pieces,
// finish; on failure the earlier file stays as it was, the temporary file
// is gone and `problem` holds one line naming the file.
bool beginOutput(const std::string& name, FileReplacement& out, std::string& problem);
bool writeOutput(FileReplacement& out, std::string_view bytes, std::string& problem);
bool finishOutput(FileReplacement& out, std::string& problem);
// Gives up an output begun: its temporary file goes, the earlier file stays.
void abandonOutput(FileReplacement& out);

// `bytes` as the file `name`, in one piece.
bool writeOutputFile(const std::string& name, const std::string& bytes, std::string& problem);

// The file `name` made by `make` into its bytes and written in one piece.
// Running out of memory while it is made or written (std::bad_alloc) fails
// it as "could not write NAME: out of memory", another failure of its
// making (std::runtime_error) with that error's words; the earlier file is
// kept and no exception leaves.
bool writeMadeFile(const std::string& name, const std::function<void(std::string& bytes)>& make,
                   std::string& problem);
// "could not write NAME: out of memory" into `problem`; returns false.
bool outOfMemory(const std::string& name, std::string& problem);
