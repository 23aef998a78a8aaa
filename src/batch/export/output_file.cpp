// Outputs through temporary files, and their removal on SIGINT and SIGTERM.
// The signal handler may only make async-signal-safe calls, so the names of
// the open temporary files are kept in fixed arrays it reads without locks;
// the signals are blocked while an entry is filled or emptied.
#include "batch/export/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch/messages.h"
#include "platform/replace_file.h"

namespace {

constexpr int kSlots = 4;  // temporary files open at one time; one is used
char slotPath[kSlots][PATH_MAX];
volatile sig_atomic_t slotUsed[kSlots];

void removeTemporaries(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (slotUsed[i]) ::unlink(slotPath[i]);
  }
  removePendingTemporaryFile();  // a save of laststat.rez under way
  // SA_RESETHAND put the default action back, and SA_NODEFER lets the signal
  // through at once: the process ends by it, with the status a shell shows
  // for it (130 for SIGINT, 143 for SIGTERM).
  ::raise(signal);
}

// Blocks SIGINT and SIGTERM for its lifetime.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &block, &previous_);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

std::string failureLine(const char* doing, const std::string& name, int error) {
  return problemLine(std::string("could not ") + doing + " " + name + ": " + std::strerror(error));
}

}  // namespace

OutputSignalGuard::OutputSignalGuard() {
  struct sigaction action {};
  action.sa_handler = &removeTemporaries;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  ::sigaction(SIGINT, &action, &interrupt_);
  ::sigaction(SIGTERM, &action, &terminate_);
}

OutputSignalGuard::~OutputSignalGuard() {
  ::sigaction(SIGINT, &interrupt_, nullptr);
  ::sigaction(SIGTERM, &terminate_, nullptr);
}

bool beginOutput(const std::string& name, OutputFile& out, std::string& problem) {
  out = OutputFile{name, "." + name + ".XXXXXX", -1, -1};
  if (out.tempName.size() >= PATH_MAX) {
    problem = failureLine("write", name, ENAMETOOLONG);
    return false;
  }
  const SignalBlock block;
  // mkstemp makes a new file with O_EXCL: never an existing file or link.
  out.fd = ::mkostemp(out.tempName.data(), O_CLOEXEC);
  if (out.fd < 0) {
    problem = failureLine("write", name, errno);
    return false;
  }
  // mkstemp makes the file private; the output gets the mode a newly made
  // file would get (0666 less the umask).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(out.fd, 0666 & ~mask);
  for (int i = 0; i < kSlots; ++i) {
    if (!slotUsed[i]) {
      std::memcpy(slotPath[i], out.tempName.c_str(), out.tempName.size() + 1);
      slotUsed[i] = 1;
      out.slot = i;
      break;
    }
  }
  return true;
}

bool finishOutput(OutputFile& out, std::string& problem) {
  const SignalBlock block;
  struct stat opened {};
  struct stat named {};
  bool ok = true;
  if (::fstat(out.fd, &opened) != 0 || ::lstat(out.tempName.c_str(), &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    problem = problemLine("could not write " + out.name + ": its temporary file " + out.tempName +
                          " was replaced while it was written");
    ok = false;
  } else if (::rename(out.tempName.c_str(), out.name.c_str()) != 0) {
    problem = failureLine("write", out.name, errno);
    ::unlink(out.tempName.c_str());
    ok = false;
  }
  ::close(out.fd);
  out.fd = -1;
  if (out.slot >= 0) slotUsed[out.slot] = 0;
  out.slot = -1;
  return ok;
}

void abandonOutput(OutputFile& out) {
  const SignalBlock block;
  ::unlink(out.tempName.c_str());
  if (out.fd >= 0) ::close(out.fd);
  out.fd = -1;
  if (out.slot >= 0) slotUsed[out.slot] = 0;
  out.slot = -1;
}

bool writeOutputFile(const std::string& name, const std::string& bytes, std::string& problem) {
  OutputFile out;
  if (!beginOutput(name, out, problem)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      problem = failureLine("write", name, n < 0 ? errno : ENOSPC);
      abandonOutput(out);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return finishOutput(out, problem);
}
