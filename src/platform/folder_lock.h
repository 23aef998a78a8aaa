// An exclusive lock on a folder, held for a whole run: two runs that would
// write the same files into one folder (replications, a unit of a study)
// cannot overlap, while runs into other folders go on side by side. The
// lock is flock(2) on the folder itself, so nothing is added to it; it is
// held as long as the descriptor is open in this process or in a child
// that inherited it, and the system drops it when they end, however they
// end.
#pragma once

#include <sys/types.h>

struct FolderLock {
  int fd;  // the folder, open and locked; -1: not held
};

enum class FolderLockResult {
  taken,   // the lock is this process's until unlockFolder or its end
  held,    // another process holds it; `holder` is its pid (0: unknown)
  failed,  // the folder could not be opened or locked; `error` holds errno
};

// Takes the lock on `folder` without waiting. On `held`, `holder` is the pid
// of the process that took the lock, as /proc/locks names it.
FolderLockResult lockFolder(const char* folder, FolderLock& lock, pid_t& holder, int& error);
// Gives the lock back (a lock not held is left alone).
void unlockFolder(FolderLock& lock);
