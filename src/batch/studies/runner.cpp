// The local runner: fork and exec of `--unit K` children, a given number at
// a time; the parent keeps only the process ids of those running.
#include "batch/studies/runner.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "batch/messages.h"
#include "batch/options.h"
#include "batch/studies/unit_state.h"
#include "batch/studies/units.h"

namespace {

struct Children {
  std::vector<pid_t> pids;
  RunTally& tally;
};

// Waits for one child and counts how it ended (it said so itself).
void reapOne(Children& children) {
  int status = 0;
  pid_t pid;
  do {
    pid = ::waitpid(-1, &status, 0);
  } while (pid < 0 && errno == EINTR);
  if (pid < 0) {
    // No children left: none can be waited for.
    children.tally.failed += static_cast<std::int64_t>(children.pids.size());
    children.pids.clear();
    return;
  }
  for (std::size_t i = 0; i < children.pids.size(); ++i) {
    if (children.pids[i] != pid) continue;
    children.pids.erase(children.pids.begin() + static_cast<std::ptrdiff_t>(i));
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ++(ok ? children.tally.ran : children.tally.failed);
    if (!ok && !WIFEXITED(status)) {
      std::fprintf(stderr, "%s\n",
                   problemLine("a unit's process was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                               strsignal(WTERMSIG(status)) + ")")
                       .c_str());
    }
    return;
  }
}

// Starts `--unit number`; on EAGAIN waits for a running child and tries
// again, failing only when none is running.
void startUnit(Children& children, const std::string& program, const std::vector<std::string>& args,
               std::int64_t number) {
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const std::string unitText = std::to_string(number);
  argv.back() = unitText.c_str();
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  for (;;) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A unit ends with the runner, by SIGTERM, and leaves its folder as
      // pending; one whose runner is already gone does not start.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(128 + SIGTERM);
      ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
      std::fprintf(stderr, "%s\n", problemLine("could not start " + program + ": " + std::strerror(errno)).c_str());
      ::_exit(127);
    }
    if (pid > 0) {
      children.pids.push_back(pid);
      return;
    }
    if (errno == EAGAIN && !children.pids.empty()) {
      reapOne(children);
      continue;
    }
    std::fprintf(stderr, "%s\n",
                 problemLine("unit " + unitText + " could not be started: " + std::strerror(errno)).c_str());
    ++children.tally.failed;
    return;
  }
}

}  // namespace

void runStudyLocally(const Study& study, const std::string& program, const std::string& studyPath,
                     const std::string& outDir, int jobs, RunTally& tally) {
  tally = RunTally{};
  Children children{{}, tally};
  children.pids.reserve(static_cast<std::size_t>(jobs));
  const std::vector<std::string> args = {kBatchName, "--study", studyPath, "--out", outDir, "--unit", ""};
  const std::int64_t count = unitCount(study);
  UnitLook look;
  for (std::int64_t number = 1; number <= count; ++number) {
    lookAtUnit(study, number, true, look);
    const Unit& unit = look.unit;
    switch (look.state) {
      case UnitState::done:
        ++tally.complete;
        continue;
      case UnitState::running:
        ++tally.busy;
        std::fprintf(stderr, "unit %lld (%s) is being run by %s; left to it\n", static_cast<long long>(number),
                     unit.folder.c_str(), look.detail.c_str());
        continue;
      case UnitState::foreign:
        ++tally.foreign;
        std::fprintf(stderr, "%s\n",
                     problemLine("unit " + std::to_string(number) + " (" + unit.folder +
                                 ") holds a sweep of other parameters (" + look.detail + "); it is not overwritten")
                         .c_str());
        continue;
      case UnitState::pending:
      case UnitState::failed:
        break;
    }
    while (static_cast<int>(children.pids.size()) >= jobs) reapOne(children);
    startUnit(children, program, args, number);
  }
  while (!children.pids.empty()) reapOne(children);
}
