// An output of smo-batch written whole or not at all: its bytes go to a new
// temporary file beside it (".NAME.XXXXXX" in the same folder), which is
// renamed over NAME once complete, so a reader or a kill never sees a cut
// file. While output signals are installed, SIGINT and SIGTERM remove the
// temporary files still open and end the process by the same signal.
#pragma once

#include <signal.h>

#include <string>

// Installs the SIGINT and SIGTERM handlers; the guard puts back the previous
// ones when it ends.
class OutputSignalGuard {
 public:
  OutputSignalGuard();
  ~OutputSignalGuard();
  OutputSignalGuard(const OutputSignalGuard&) = delete;
  OutputSignalGuard& operator=(const OutputSignalGuard&) = delete;

 private:
  struct sigaction interrupt_;
  struct sigaction terminate_;
};

struct OutputFile {
  std::string name;      // the file it becomes
  std::string tempName;  // where its bytes are written until then
  int fd;                // the temporary file, open until finished; -1: none
  int slot;              // its place among the files a signal removes; -1: none
};

// Creates the temporary file of `name` in the current folder: new, with a
// name no one can guess, never an existing file or link. A writer writes
// through `out.fd` or opens `out.tempName`.
bool beginOutput(const std::string& name, OutputFile& out, std::string& problem);
// Renames the finished temporary file over `out.name`, provided the name
// still leads to the file that was created.
bool finishOutput(OutputFile& out, std::string& problem);
// Removes the temporary file; the earlier `out.name`, if any, stays as it was.
void abandonOutput(OutputFile& out);

// `bytes` as the file `name`, through a temporary file; on failure the
// earlier file stays as it was and `problem` holds one line naming the file.
bool writeOutputFile(const std::string& name, const std::string& bytes, std::string& problem);
