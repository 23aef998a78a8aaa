// The folder lock: flock on a descriptor of the folder, and the holder's pid
// read from /proc/locks, where each lock is listed as
// "N: FLOCK ADVISORY WRITE PID MAJOR:MINOR:INODE START END" (major and
// minor in hex).
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The pid holding a flock on the file `info` describes; 0 when none is listed.
pid_t lockHolder(const struct stat& info) {
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return 0;
  pid_t holder = 0;
  char line[256];
  while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
    char kind[16];
    long pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(line, "%*[^:]: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major, &minor, &inode) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && major == major(info.st_dev) && minor == minor(info.st_dev) &&
        inode == info.st_ino) {
      holder = static_cast<pid_t>(pid);
    }
  }
  std::fclose(locks);
  return holder;
}

}  // namespace

FolderLockResult lockFolder(const char* folder, FolderLock& lock, pid_t& holder, int& error) {
  lock.fd = -1;
  holder = 0;
  error = 0;
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return FolderLockResult::failed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    if (error == EWOULDBLOCK) {
      struct stat info {};
      if (::fstat(fd, &info) == 0) holder = lockHolder(info);
      ::close(fd);
      return FolderLockResult::held;
    }
    ::close(fd);
    return FolderLockResult::failed;
  }
  lock.fd = fd;
  return FolderLockResult::taken;
}

void unlockFolder(FolderLock& lock) {
  if (lock.fd < 0) return;
  ::close(lock.fd);  // the last descriptor of the lock closed drops it
  lock.fd = -1;
}
