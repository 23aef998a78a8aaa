// The event log "fileout.dat": one CP866 text line per call, appended to the
// file in the current directory, which is opened and closed around each line
// so that it is complete on disk after every call.
#include "sim/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/cp866.h"
#include "platform/fatal_error.h"
#include "platform/number_text.h"

namespace {

constexpr const char* kLogName = "fileout.dat";
constexpr unsigned char kEndOfFileMark = 26;
constexpr long kEndOfFileWindow = 128;  // the last 128 bytes are searched for the mark

// Ends the program with the fatal error report of a failed file operation; a
// write that came up short without a reason counts as a full disk.
[[noreturn]] void failFile(int errnoValue) {
  fatalError(errnoValue != 0 ? fileErrorCode(errnoValue) : kErrorDiskWrite);
}

// Opens the log for appending, creating it when it does not exist yet: a
// missing log must not end the program after the first realization and throw
// away the sweep the user is running. Any other failure to open it still ends
// the program with the fatal error report. If an end-of-file mark (26) lies
// in the last 128 bytes, the file is cut at the first one, so the new line
// follows the text before it.
std::FILE* openForAppend() {
  const int fd = ::open(kLogName, O_RDWR | O_CREAT, 0666);
  if (fd < 0) failFile(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0) failFile(errno);
  const off_t size = info.st_size;
  const off_t window = size < kEndOfFileWindow ? size : kEndOfFileWindow;
  if (window > 0) {
    unsigned char tail[kEndOfFileWindow];
    const ssize_t got = ::pread(fd, tail, static_cast<std::size_t>(window), size - window);
    if (got < 0) failFile(errno);
    for (ssize_t i = 0; i < got; ++i) {
      if (tail[i] == kEndOfFileMark) {
        if (::ftruncate(fd, size - window + i) != 0) failFile(errno);
        break;
      }
    }
  }
  std::FILE* file = ::fdopen(fd, "r+b");
  if (file == nullptr) failFile(errno);
  if (std::fseek(file, 0, SEEK_END) != 0) failFile(errno);
  return file;
}

}  // namespace

// The line: the value in the exponential form of width 23, " от источника ",
// the source number, "  при Lобс =", the rate, CR LF. P[1] = 0.25 at rate 20
// gives " 2.50000000000000E-0001 от источника 1  при Lобс =20", 52 characters.
void appendEventLog(Real value, std::int16_t src, std::int16_t rate, SimState& state) {
  static const std::string fromSource = toCp866(" от источника ");
  static const std::string atRate = toCp866("  при Lобс =");

  char line[128];
  std::size_t length = 0;
  const auto append = [&](std::string_view piece) {
    for (char c : piece) line[length++] = c;
  };
  append(formatExponential(value, 23).view());
  append(fromSource);
  append(formatInteger(src).view());
  append(atRate);
  append(formatInteger(rate).view());
  append("\r\n");

  state.eventLog = openForAppend();
  errno = 0;
  if (std::fwrite(line, 1, length, state.eventLog) != length) failFile(errno);
  errno = 0;
  const int closed = std::fclose(state.eventLog);
  state.eventLog = nullptr;
  if (closed != 0) failFile(errno);
}
