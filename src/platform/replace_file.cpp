// Replacing a file through a temporary file of its own: create it
// exclusively, write it, flush it to the disk, rename it over the old file,
// then flush the folder so that the rename lasts too. A signal handler may
// only make async-signal-safe calls, so the names of the temporary files
// under way are kept in fixed arrays it reads without locks; an entry's
// flag is set only once its name is complete.
#include "platform/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <signal.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int kNameTries = 100;  // distinct random names before giving up
constexpr int kRandomChars = 6;

constexpr int kSlots = 4;  // temporary files under way at one time; one is used
char pendingName[kSlots][PATH_MAX];
volatile std::sig_atomic_t pendingSet[kSlots];

void randomSuffix(char* out) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomChars];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy to be had: the process and the clock still keep names apart.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 20) ^
                        static_cast<std::uint64_t>(now.tv_sec);
    for (unsigned char& b : bytes) {
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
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

// Blocks SIGINT, SIGTERM and SIGHUP for its lifetime, so that a handler
// that removes the temporary files never sees one made and not yet listed,
// or renamed and still listed.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &block, &previous_);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

// Forgets the temporary file: it is renamed or removed.
void release(FileReplacement& file) {
  if (file.slot >= 0) pendingSet[file.slot] = 0;
  file.slot = -1;
}

// Removes the temporary file after a failure and fills the fault.
bool failAfterCreate(FileReplacement& file, int error, const char* operation, FileFault& fault) {
  abandonReplacement(file);
  return fail(error, operation, fault);
}

}  // namespace

bool beginReplacement(const char* path, FileReplacement& file, FileFault& fault) {
  fault = FileFault{0, nullptr};
  file = FileReplacement{path, {}, -1, -1};
  char name[PATH_MAX];
  const SignalBlock block;
  file.fd = createTemporary(path, name);
  if (file.fd < 0) return fail(errno, "create a temporary file for", fault);
  file.temporary = name;
  for (int i = 0; i < kSlots; ++i) {
    if (!pendingSet[i]) {
      std::memcpy(pendingName[i], name, file.temporary.size() + 1);
      pendingSet[i] = 1;
      file.slot = i;
      break;
    }
  }
  return true;
}

bool writeReplacement(FileReplacement& file, const void* data, std::size_t size, FileFault& fault) {
  int error = 0;
  if (!writeAll(file.fd, data, size, error)) return failAfterCreate(file, error, "write", fault);
  return true;
}

bool finishReplacement(FileReplacement& file, FileFault& fault) {
  // The content must be on the disk before it replaces the old one; a file
  // system that cannot flush (EINVAL) has nothing more to give.
  if (::fsync(file.fd) != 0 && errno != EINVAL) return failAfterCreate(file, errno, "write", fault);
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) return failAfterCreate(file, errno, "write", fault);
  {
    const SignalBlock block;
    if (::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
      return failAfterCreate(file, errno, "replace", fault);
    }
    release(file);
  }
  flushFolder(file.path.c_str());
  return true;
}

void abandonReplacement(FileReplacement& file) {
  const SignalBlock block;
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
  file.temporary.clear();  // a second call removes nothing
  release(file);
}

bool replaceFile(const char* path, const void* data, std::size_t size, FileFault& fault) {
  FileReplacement file;
  return beginReplacement(path, file, fault) && writeReplacement(file, data, size, fault) &&
         finishReplacement(file, fault);
}

void removePendingTemporaryFiles() {
  for (int i = 0; i < kSlots; ++i) {
    if (pendingSet[i] != 0) {
      pendingSet[i] = 0;
      ::unlink(pendingName[i]);
    }
  }
}

bool isTemporaryName(const char* name, const char* file) {
  const std::size_t length = std::strlen(file);
  if (std::strncmp(name, file, length) != 0 || name[length] != '.') return false;
  const char* suffix = name + length + 1;
  if (std::strlen(suffix) != static_cast<std::size_t>(kRandomChars)) return false;
  for (const char* c = suffix; *c != '\0'; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}
