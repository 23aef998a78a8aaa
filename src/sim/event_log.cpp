// The event log "fileout.dat": CP866 text lines appended to the file in the
// current directory, which is opened and closed around each append so that
// it is complete on disk after every call.
//
// Several programs may append to one log at once (batch runs, or windows,
// started in the same folder). Each append is one write to a file opened
// with O_APPEND, so its lines land whole and together at the end, and it
// runs under an exclusive lock on the file, so that cutting an end-of-file
// mark and taking back a group that failed half-way never touch the lines
// another program has just added.
#include "sim/event_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/cp866.h"
#include "platform/fatal_error.h"
#include "platform/number_text.h"

namespace {

constexpr const char* kLogName = "fileout.dat";
constexpr unsigned char kEndOfFileMark = 26;
constexpr off_t kEndOfFileWindow = 128;  // the last 128 bytes are searched for the mark
constexpr int kLockTries = 2000;         // 1 ms apart: a holder keeps it for one write
constexpr std::size_t kLineRoom = 64;    // the longest line: 23 + 14 + 6 + 12 + 6 + 2 bytes
constexpr int kGroupLines = 6;

// The lines of one append, gathered in place.
struct LogText {
  char bytes[kGroupLines * kLineRoom];
  std::size_t length;
};

void addPiece(std::string_view piece, LogText& text) {
  for (char c : piece) text.bytes[text.length++] = c;
}

// The line: the value in the exponential form of width 23, " от источника ",
// the source number, "  при Lобс =", the rate, CR LF. P[1] = 0.25 at rate 20
// gives " 2.50000000000000E-0001 от источника 1  при Lобс =20", 52 characters.
void addLine(Real value, std::int16_t src, std::int16_t rate, LogText& text) {
  static const std::string fromSource = toCp866(" от источника ");
  static const std::string atRate = toCp866("  при Lобс =");
  addPiece(formatExponential(value, 23).view(), text);
  addPiece(fromSource, text);
  addPiece(formatInteger(src).view(), text);
  addPiece(atRate, text);
  addPiece(formatInteger(rate).view(), text);
  addPiece("\r\n", text);
}

// Waits a little for the lock; a log locked for longer than that (by some
// other program) is appended to without it rather than waited for forever.
bool lockLog(int fd) {
  for (int i = 0; i < kLockTries; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;  // a file system without locks
    ::usleep(1000);
  }
  return false;
}

// If an end-of-file mark (26) lies in the last 128 bytes, the file is cut at
// the first one, so the new lines follow the text before it. Returns the
// length of the file the lines go after.
off_t cutEndOfFileMark(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) fatalFileError(errno, "append to", kLogName);
  const off_t size = info.st_size;
  if (!S_ISREG(info.st_mode)) return size;
  const off_t window = size < kEndOfFileWindow ? size : kEndOfFileWindow;
  if (window == 0) return size;
  unsigned char tail[kEndOfFileWindow];
  const ssize_t got = ::pread(fd, tail, static_cast<std::size_t>(window), size - window);
  if (got < 0) fatalFileError(errno, "read", kLogName);
  for (ssize_t i = 0; i < got; ++i) {
    if (tail[i] == kEndOfFileMark) {
      const off_t cut = size - window + i;
      if (::ftruncate(fd, cut) != 0) fatalFileError(errno, "append to", kLogName);
      return cut;
    }
  }
  return size;
}

// Writes the text at the end of the log. On a failure the file is cut back
// to the length it had before, so it never keeps part of a line or part of
// a group, and the program ends with the fatal error report.
void writeAtEnd(int fd, off_t before, bool locked, const LogText& text) {
  std::size_t written = 0;
  while (written < text.length) {
    const ssize_t n = ::write(fd, text.bytes + written, text.length - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int error = n < 0 ? errno : 0;  // nothing written and no reason: the disk is full
    struct stat info {};
    // Without the lock, the log is cut back only when nobody else has added
    // to it since.
    if (written > 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        (locked || info.st_size == before + static_cast<off_t>(written))) {
      (void)::ftruncate(fd, before);
    }
    fatalFileError(error, "append to", kLogName);
  }
}

// Appends the text to the log, creating the log when it does not exist yet:
// a missing log must not end the program after the first realization and
// throw away the sweep the user is running. Any other failure to open it
// still ends the program with the fatal error report.
void appendText(const LogText& text, SimState& state) {
  const int fd = ::open(kLogName, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fatalFileError(errno, "append to", kLogName);
  state.eventLog = ::fdopen(fd, "ab");
  if (state.eventLog == nullptr) fatalFileError(errno, "append to", kLogName);
  const bool locked = lockLog(fd);
  const off_t before = cutEndOfFileMark(fd);
  writeAtEnd(fd, before, locked, text);
  // Nothing is buffered in the stream: closing it closes the file, and the
  // lock goes with it.
  const int closed = std::fclose(state.eventLog);
  state.eventLog = nullptr;
  if (closed != 0) fatalFileError(errno, "close", kLogName);
}

}  // namespace

void appendEventLog(Real value, std::int16_t src, std::int16_t rate, SimState& state) {
  LogText text;
  text.length = 0;
  addLine(value, src, rate, text);
  appendText(text, state);
}

void appendEventLogGroup(std::int16_t rate, SimState& state) {
  LogText text;
  text.length = 0;
  for (std::int16_t source = 1; source <= 3; ++source) {
    addLine(state.P[source], source, rate, text);
    addLine(state.M[source], source, rate, text);
  }
  appendText(text, state);
}
