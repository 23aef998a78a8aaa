// Child processes for independent runs: fork, run, exit; the parent keeps
// only the pids of those running.
#include "batch/replications/child_processes.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

bool childSucceeded(const ChildEnd& end) { return end.started && end.exited && end.status == 0; }

std::string childEndText(const ChildEnd& end) {
  if (!end.started) return std::string("could not be started: ") + std::strerror(end.error);
  if (end.exited) return "exit status " + std::to_string(end.status);
  return "killed by signal " + std::to_string(end.status) + " (" + strsignal(end.status) + ")";
}

namespace {

struct Running {
  pid_t pid;
  int index;
};

// Waits for one of the children in `running`, removes it and reports it;
// while none has ended, calls the watch's idle about every 50 ms. Any child
// of the process is reaped here (the process has no others while the runner
// works); one not in the table is passed over.
void reapOne(std::vector<Running>& running, const std::function<void(int, const ChildEnd&)>& ended,
             const ChildWatch& watch) {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, watch.idle ? WNOHANG : 0);
    if (pid == 0) {
      watch.idle();
      const timespec pause{0, 50'000'000};
      ::nanosleep(&pause, nullptr);  // a signal cuts it short, which is as good
      continue;
    }
    if (pid < 0) {
      if (errno == EINTR) continue;
      // No children left at all: those in the table were reaped elsewhere.
      for (const Running& r : running) ended(r.index, ChildEnd{false, false, 0, errno});
      running.clear();
      return;
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
      if (running[i].pid != pid) continue;
      const int index = running[i].index;
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      const bool exited = WIFEXITED(status);
      ended(index, ChildEnd{true, exited, exited ? WEXITSTATUS(status) : WTERMSIG(status), 0});
      return;
    }
  }
}

}  // namespace

void runInChildren(int count, int jobs, const std::function<int(int)>& work,
                   const std::function<void(int, const ChildEnd&)>& ended, const ChildWatch& watch) {
  if (jobs < 1) jobs = 1;
  std::vector<Running> running;
  running.reserve(static_cast<std::size_t>(jobs));
  const pid_t parent = ::getpid();
  int allowed = jobs;  // fewer once the system has refused a process
  for (int index = 1; index <= count; ++index) {
    while (static_cast<int>(running.size()) >= allowed) reapOne(running, ended, watch);
    if (watch.stopStarting && watch.stopStarting()) break;
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A child ends with its parent, by SIGTERM, so that a parent that is
      // killed leaves no sweeps running; one whose parent is already gone
      // does not start.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(128 + SIGTERM);
      const int status = work(index);
      std::fflush(nullptr);
      ::_exit(status);
    }
    if (pid < 0) {
      const int error = errno;
      // The system refused one more process (a limit on processes, or no
      // memory for one): wait for a running child to end and try again,
      // with one fewer at once from then on. With none running, waiting
      // cannot help, and this piece fails with the reason.
      if ((error == EAGAIN || error == ENOMEM) && !running.empty()) {
        allowed = static_cast<int>(running.size());
        --index;
        continue;
      }
      ended(index, ChildEnd{false, false, 0, error});
      continue;
    }
    running.push_back(Running{pid, index});
  }
  while (!running.empty()) reapOne(running, ended, watch);
}

int availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}
