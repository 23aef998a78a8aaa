// Running numbered pieces of work, each in a child process of its own, a
// given number at a time. The simulator keeps its data, its display backend
// and its hooks process-wide, so independent runs cannot share a process;
// a forked child gets its own copy of all of it and leaves the parent's
// untouched.
#pragma once

#include <functional>
#include <string>

// How a child ended: its exit status, the signal that ended it, or a child
// that could not be started at all.
struct ChildEnd {
  bool started;   // false: fork failed, `error` holds its errno
  bool exited;    // ended by exit, with `status`
  int status;     // exit status when `exited`, else the signal number
  int error;
};

bool childSucceeded(const ChildEnd& end);
// "exit status 2", "killed by signal 9 (Killed)", "could not be started: ...".
std::string childEndText(const ChildEnd& end);

// What the parent does while it waits: `idle` about every 50 ms while no
// child has ended (empty: it just waits), and `stopStarting` before each
// new child (true: no more are started; those running are waited for).
struct ChildWatch {
  std::function<void()> idle;
  std::function<bool()> stopStarting;
};

// Runs work(i) for i = 1..count, each in a forked child whose exit status is
// work's return value, starting them in the order of i with at most `jobs`
// running at once. `ended(i, end)` is called in the parent as each child
// ends, in the order they end. The parent must have no other threads and no
// other children while this runs (it waits for any child). A child gets
// SIGTERM when the parent ends before it. A fork the system refuses (EAGAIN,
// ENOMEM) while children run waits for one of them and is tried again, with
// one fewer at once from then on; only a fork refused with none running
// ends its piece as not started. Returns when all have ended.
void runInChildren(int count, int jobs, const std::function<int(int)>& work,
                   const std::function<void(int, const ChildEnd&)>& ended, const ChildWatch& watch = {});

// The number of processors this process may run on (at least 1).
int availableProcessors();
