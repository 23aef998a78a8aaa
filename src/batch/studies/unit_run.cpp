// Running one unit: lock, look, run the sweep in a child, record the end.
#include "batch/studies/unit_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "batch/sweep_command.h"
#include "batch/messages.h"
#include "batch/replications/child_processes.h"
#include "batch/options.h"
#include "batch/studies/unit_state.h"
#include "batch/studies/units.h"

namespace {

// Refused means the sweep was never started; failed means its child ran and did not succeed. A
// unit that is already complete or held by another run returns 0.
constexpr int kUnitRefused = 2;
constexpr int kUnitFailed = 3;

bool makeFolder(const std::string& folder, std::string& problem) {
  // A folder that already exists counts as made, so units of one scenario can share its folder and
  // a unit can be run again.
  if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return true;
  problem = problemLine("could not make " + folder + ": " + std::strerror(errno));
  return false;
}

// In the sweep's child: its messages (and the exact comparison of --exact)
// go to progress.log in the unit's folder.
void sendOutputToLog(const std::string& folder) {
  const std::string path = folder + "/" + kUnitLogName;
  // O_NOFOLLOW refuses a symbolic link in the log's place, and O_NONBLOCK keeps the open from
  // hanging on a pipe nobody reads. The copies dup2 makes do not inherit O_CLOEXEC.
  const int log = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  // Without a log the sweep still runs, writing to the output it inherited.
  if (log < 0) return;
  ::dup2(log, STDOUT_FILENO);
  ::dup2(log, STDERR_FILENO);
  ::close(log);
}

void writeFailed(const std::string& folder, const std::string& reason) {
  const std::string path = folder + "/" + kUnitFailedName;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return;
  const std::string line = reason + "\n";
  const ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;  // the unit fails either way; the marker says why when it can
  ::close(fd);
}

}  // namespace

int runStudyUnit(const Study& study, std::int64_t number) {
  const std::int64_t count = unitCount(study);
  if (number < 1 || number > count) {
    std::fprintf(stderr, "%s\n",
                 problemLine("--unit " + std::to_string(number) + ": the study has units 1 to " +
                             std::to_string(count))
                     .c_str());
    return kUnitRefused;
  }
  Scenario scenario{};
  Unit unit;
  unitAt(study, number, scenario, unit);
  const std::string name = "unit " + std::to_string(number) + " (" + unit.folder + ")";
  BatchOptions options;
  std::string problem;
  // The options are settled before any folder is made, so a refused sweep leaves nothing on disk.
  if (!unitOptions(scenario, unit, unit.folder, options, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kUnitRefused;
  }
  // The scenario's folder comes first because mkdir does not create missing parents.
  if (!makeFolder(scenario.id, problem) || !makeFolder(unit.folder, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kUnitRefused;
  }
  std::string holder;
  const int lock = lockUnit(unit.folder, holder);
  // Only -1 means another run holds the unit, with its name in holder. Other negative results are
  // errors, and holder then carries the reason.
  if (lock == -1) {
    std::fprintf(stderr, "%s is being run by %s; left to it\n", name.c_str(), holder.c_str());
    return 0;
  }
  if (lock < 0) {
    std::fprintf(stderr, "%s\n", problemLine(name + ": could not lock it: " + holder).c_str());
    return kUnitRefused;
  }
  std::string detail;
  // The state is read only once the lock is held, so another run that honours the lock cannot
  // change the folder between this look and the sweep.
  const UnitState state = unitState(unit.folder, options, false, detail);
  if (state == UnitState::done) {
    ::close(lock);
    std::fprintf(stderr, "%s is complete\n", name.c_str());
    return 0;
  }
  if (state == UnitState::foreign) {
    ::close(lock);
    std::fprintf(stderr, "%s\n",
                 problemLine(name + " holds a sweep of other parameters (" + detail + "); it is not overwritten")
                     .c_str());
    return kUnitRefused;
  }
  // The unit starts anew: a log of realizations appended to by a run that
  // was stopped, and the mark of a failure, go.
  ::unlink((unit.folder + "/" + kUnitFailedName).c_str());
  ::unlink((unit.folder + "/fileout.dat").c_str());

  ChildEnd end{};
  runInChildren(
      1, 1,
      [&](int) {
        // The redirection happens inside the child, so this process keeps its own stderr for the
        // closing message.
        sendOutputToLog(unit.folder);
        return runSweep(options);
      },
      [&](int, const ChildEnd& ended) { end = ended; });
  if (childSucceeded(end)) {
    ::close(lock);
    std::fprintf(stderr, "%s done (scenario %lld, replication %d)\n", name.c_str(),
                 static_cast<long long>(unit.scenario), unit.replication);
    return 0;
  }
  // The marker is written before the lock is released, so the next run to take the lock finds it
  // in place.
  writeFailed(unit.folder, childEndText(end));
  ::close(lock);
  std::fprintf(stderr, "%s\n",
               problemLine(name + " failed: " + childEndText(end) + "; see " + unit.folder + "/" + kUnitLogName)
                   .c_str());
  return kUnitFailed;
}
