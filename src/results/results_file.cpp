// The results file "laststat.rez": the table of one sweep as a single
// 1134-byte record. Step-major arrays of six-byte reals and 16-bit
// little-endian integers, the four integers that head the table last, count
// last of all; all 20 steps are always written.
//
// Saving never destroys the previous results: the record goes into a new
// temporary file of its own beside "laststat.rez", which replaces it by a
// rename only once the whole record is written, flushed and closed. Loading
// reads only a regular file, and leaves the table untouched unless the file
// holds a whole record with a count the table can hold.
#include "results/results_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/fatal_error.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"
#include "results/real48.h"

namespace {

constexpr char kFileName[] = "laststat.rez";

using Record = std::array<std::uint8_t, kResultsRecordSize>;

// Byte offsets of the record's fields; a step takes 18 bytes of reals
// (three sources of six bytes) or 6 bytes of integers.
constexpr int kOffsetP = 0;
constexpr int kOffsetM = 360;
constexpr int kOffsetRate = 720;
constexpr int kOffsetPY = 840;
constexpr int kOffsetMY = 960;
constexpr int kOffsetStepX = 1080;
constexpr int kOffsetMaxM = 1120;
constexpr int kOffsetStepWidth = 1126;
constexpr int kOffsetMScale = 1128;
constexpr int kOffsetPScale = 1130;
constexpr int kOffsetCount = 1132;

constexpr int realOfStep(int base, int i, int k) { return base + 18 * (i - 1) + 6 * (k - 1); }
constexpr int intOfStep(int base, int i, int k) { return base + 6 * (i - 1) + 2 * (k - 1); }

void putReal(Real value, int offset, Record& record) {
  // A stored real is exact in the six-byte format, so this is a plain copy
  // of its bytes.
  const Real48Bytes bytes = encodeReal48(value);
  std::memcpy(&record[offset], bytes.data(), bytes.size());
}

Real getReal(const Record& record, int offset) {
  Real48Bytes bytes;
  std::memcpy(bytes.data(), &record[offset], bytes.size());
  return decodeReal48(bytes);
}

void putInt16(std::int16_t value, int offset, Record& record) {
  const auto bits = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<std::uint8_t>(bits & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

std::int16_t getInt16(const Record& record, int offset) {
  return static_cast<std::int16_t>(record[offset] | (record[offset + 1] << 8));
}

void buildRecord(const ResultsTable& table, Record& record) {
  for (int i = 1; i <= maxSteps; ++i) {
    for (int k = 1; k <= 3; ++k) {
      putReal(table.P[i][k], realOfStep(kOffsetP, i, k), record);
      putReal(table.M[i][k], realOfStep(kOffsetM, i, k), record);
      putInt16(table.pY[i][k], intOfStep(kOffsetPY, i, k), record);
      putInt16(table.mY[i][k], intOfStep(kOffsetMY, i, k), record);
    }
    putReal(table.rate[i], kOffsetRate + 6 * (i - 1), record);
    putInt16(table.stepX[i], kOffsetStepX + 2 * (i - 1), record);
  }
  putReal(table.maxM, kOffsetMaxM, record);
  putInt16(table.stepWidth, kOffsetStepWidth, record);
  putInt16(table.mScale, kOffsetMScale, record);
  putInt16(table.pScale, kOffsetPScale, record);
  putInt16(table.count, kOffsetCount, record);
}

void readRecord(const Record& record, ResultsTable& table) {
  for (int i = 1; i <= maxSteps; ++i) {
    for (int k = 1; k <= 3; ++k) {
      table.P[i][k] = getReal(record, realOfStep(kOffsetP, i, k));
      table.M[i][k] = getReal(record, realOfStep(kOffsetM, i, k));
      table.pY[i][k] = getInt16(record, intOfStep(kOffsetPY, i, k));
      table.mY[i][k] = getInt16(record, intOfStep(kOffsetMY, i, k));
    }
    table.rate[i] = getReal(record, kOffsetRate + 6 * (i - 1));
    table.stepX[i] = getInt16(record, kOffsetStepX + 2 * (i - 1));
  }
  table.maxM = getReal(record, kOffsetMaxM);
  table.stepWidth = getInt16(record, kOffsetStepWidth);
  table.mScale = getInt16(record, kOffsetMScale);
  table.pScale = getInt16(record, kOffsetPScale);
  table.count = getInt16(record, kOffsetCount);
}

}  // namespace

void clearResults(ResultsTable& table) {
  table.count = 1;
  for (int i = 1; i <= maxSteps; ++i) {
    for (int k = 1; k <= 3; ++k) {
      table.pY[i][k] = 0;
      table.mY[i][k] = 0;
    }
    table.stepX[i] = 0;
  }
}

void saveResults(ResultsTable& table) {
  Record record;
  buildRecord(table, record);

  // A results file the user cannot write (made read-only) is not replaced.
  if (::access(kFileName, W_OK) != 0 && errno != ENOENT) fatalFileError(errno, "replace", kFileName);

  FileFault fault;
  if (!replaceFile(kFileName, record.data(), record.size(), fault)) {
    fatalFileError(fault.error, fault.operation, kFileName);
  }
}

LoadProblem loadResults(ResultsTable& table) { return loadResultsFrom(kFileName, table); }

LoadProblem loadResultsFrom(const char* path, ResultsTable& table) {
  int fd = -1;
  int error = 0;
  switch (openRegularFile(path, fd, error)) {
    case RegularOpen::opened:
      break;
    case RegularOpen::missing:
      return LoadProblem::missing;
    case RegularOpen::notRegular:
      // A folder, FIFO or device holds no record: shown as a damaged file.
      return LoadProblem::tooShort;
    case RegularOpen::failed:
      fatalFileError(error, "open", path);
  }
  // One record; bytes after it are not read.
  Record record;
  std::size_t got = 0;
  while (got < record.size()) {
    const ssize_t n = ::read(fd, record.data() + got, record.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int readError = errno;
      ::close(fd);
      fatalFileError(readError, "read", path);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) fatalFileError(errno, "close", path);

  if (got < record.size()) return LoadProblem::tooShort;
  const std::int16_t count = getInt16(record, kOffsetCount);
  if (count < 0 || count > maxSteps) return LoadProblem::countRange;
  readRecord(record, table);
  return LoadProblem::none;
}
