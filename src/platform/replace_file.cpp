// Replacing a file through a temporary file of its own: create it
// exclusively, write it, flush it to the disk, rename it over the old file,
// then flush the folder so that the rename lasts too.
#include "platform/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int kNameTries = 100;  // distinct random names before giving up
constexpr int kRandomChars = 6;

// The temporary file a save has created and not yet renamed or removed; a
// signal handler may remove it at any moment.
char pendingName[PATH_MAX];
volatile std::sig_atomic_t pendingSet = 0;

void randomSuffix(char* out) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomChars];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy to be had: the process and the clock still keep names apart.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20) ^
                        static_cast<unsigned long>(now.tv_sec);
    for (unsigned char& b : bytes) {
      mix = mix * 6364136223846793005UL + 1442695040888963407UL;
      b = static_cast<unsigned char>(mix >> 56);
    }
  }
  for (int i = 0; i < kRandomChars; ++i) out[i] = kChars[bytes[i] % (sizeof kChars - 1)];
  out[kRandomChars] = '\0';
}

// Creates the temporary file under a new name; returns its descriptor, or
// -1 with errno set.
int createTemporary(const char* path, char* name) {
  const std::size_t length = std::strlen(path);
  if (length + 2 + kRandomChars > PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(name, path, length);
  name[length] = '.';
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    randomSuffix(name + length + 1);
    // O_EXCL with O_CREAT fails on any existing name, a dangling link too.
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool writeAll(int fd, const void* data, std::size_t size, int& error) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, bytes + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) {
      error = 0;  // a write shorter than asked: the disk is full
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Flushes the folder holding `path`; a folder that cannot be flushed does
// not undo a rename that has already happened.
void flushFolder(const char* path) {
  char folder[PATH_MAX];
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder, ".");
  } else if (slash == path) {
    std::strcpy(folder, "/");
  } else {
    const std::size_t length = static_cast<std::size_t>(slash - path);
    std::memcpy(folder, path, length);
    folder[length] = '\0';
  }
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool fail(int error, const char* operation, FileFault& fault) {
  fault.error = error;
  fault.operation = operation;
  return false;
}

// Removes the temporary file after a failure and fills the fault.
bool failAfterCreate(int fd, int error, const char* operation, FileFault& fault) {
  if (fd >= 0) ::close(fd);
  pendingSet = 0;
  ::unlink(pendingName);
  return fail(error, operation, fault);
}

}  // namespace

bool replaceFile(const char* path, const void* data, std::size_t size, FileFault& fault) {
  fault = FileFault{0, nullptr};
  pendingSet = 0;
  const int fd = createTemporary(path, pendingName);
  if (fd < 0) return fail(errno, "create a temporary file for", fault);
  pendingSet = 1;

  int error = 0;
  if (!writeAll(fd, data, size, error)) return failAfterCreate(fd, error, "write", fault);
  // The content must be on the disk before it replaces the old one; a file
  // system that cannot flush (EINVAL) has nothing more to give.
  if (::fsync(fd) != 0 && errno != EINVAL) return failAfterCreate(fd, errno, "write", fault);
  if (::close(fd) != 0) return failAfterCreate(-1, errno, "write", fault);
  if (::rename(pendingName, path) != 0) return failAfterCreate(-1, errno, "replace", fault);
  pendingSet = 0;
  flushFolder(path);
  return true;
}

void removePendingTemporaryFile() {
  if (pendingSet != 0) {
    pendingSet = 0;
    ::unlink(pendingName);
  }
}
