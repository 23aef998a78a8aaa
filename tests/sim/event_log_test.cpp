// The event log "fileout.dat": its lines byte for byte, the rate tag, the
// end-of-file mark, the six lines of a realization, and its failures, which
// never leave part of a group behind.
#include "sim/event_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/cp866.h"
#include "platform/fatal_error.h"
#include "platform/headless_backend.h"
#include "sim/realization.h"
#include "support/file_size_limit.h"
#include "support/scratch_directory.h"

namespace {

// A line as the log holds it: CP866 text and CR LF.
std::string line(const char* utf8) { return toCp866(utf8) + "\r\n"; }

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override { state = SimState{}; }
  ScratchDirectory folder;
  SimState state;
};

// Written into a folder without "fileout.dat": the first line creates it.
TEST_F(EventLogTest, LinesByteForByteIntoAFileItCreates) {
  ASSERT_FALSE(ScratchDirectory::exists("fileout.dat"));
  appendEventLog(0.25L, 1, 20, state);
  appendEventLog(0.125L, 3, 25, state);
  appendEventLog(0.0L, 2, 100, state);
  const std::string expected = line(" 2.50000000000000E-0001 от источника 1  при Lобс =20") +
                               line(" 1.25000000000000E-0001 от источника 3  при Lобс =25") +
                               line(" 0.00000000000000E+0000 от источника 2  при Lобс =100");
  EXPECT_EQ(ScratchDirectory::read("fileout.dat"), expected);
  EXPECT_EQ(expected.find("\r\n"), 52u);  // 52 characters before the line end
  EXPECT_EQ(state.eventLog, nullptr);      // nothing stays open between lines
}

// Rounded half to even; a rate beyond the 16-bit range is held at its end.
TEST(EventLogRateTest, RoundedDeviceRate) {
  struct Row {
    double rate;
    std::int16_t tag;
  };
  const Row rows[] = {{20.0, 20},        {20.5, 20},       {21.5, 22},         {20.4999, 20},
                      {32767.4, 32767},  {32767.5, 32767}, {40000.0, 32767},   {1e30, 32767}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(logRate(row.rate), row.tag);
  }
}

// A realization that converged and goes on: P1, M1, P2, M2, P3, M3 in that
// order, all tagged with the rounded device rate 20.5 → 20.
TEST_F(EventLogTest, SixLinesOfARealization) {
  HeadlessBackend backend;
  Backend* previous = setBackend(&backend);
  backend.pressKey(' ');
  state.deviceRate = 20.5L;
  const double values[] = {0.5, 0.25, 0.125, 0.0625, 0.75, 0.375};
  for (int s = 1; s <= 3; ++s) {
    state.P[s] = values[2 * s - 2];
    state.M[s] = values[2 * s - 1];
  }
  bool abortFlag = false;
  bool last = false;
  finishRealization(abortFlag, last, state);
  setBackend(previous);
  EXPECT_FALSE(abortFlag);
  EXPECT_EQ(ScratchDirectory::read("fileout.dat"),
            line(" 5.00000000000000E-0001 от источника 1  при Lобс =20") +
                line(" 2.50000000000000E-0001 от источника 1  при Lобс =20") +
                line(" 1.25000000000000E-0001 от источника 2  при Lобс =20") +
                line(" 6.25000000000000E-0002 от источника 2  при Lобс =20") +
                line(" 7.50000000000000E-0001 от источника 3  при Lобс =20") +
                line(" 3.75000000000000E-0001 от источника 3  при Lобс =20"));
}

TEST_F(EventLogTest, OutOfRangeRateShowsTheEndOfTheRange) {
  appendEventLog(0.5L, 1, logRate(40000.0L), state);
  EXPECT_EQ(ScratchDirectory::read("fileout.dat"), line(" 5.00000000000000E-0001 от источника 1  при Lобс =32767"));
}

TEST_F(EventLogTest, EndOfFileMarkInTheLast128BytesIsReplaced) {
  const std::string newLine = line(" 2.50000000000000E-0001 от источника 1  при Lобс =20");
  struct Row {
    const char* name;
    std::string before;
    std::string kept;
  };
  const std::string longText(200, 'x');
  const Row rows[] = {
      {"a mark at the end", "old\r\n\x1a", "old\r\n"},
      {"cut at the first of two marks", "old\x1a junk\x1a", "old"},
      {"a mark 200 bytes before the end stays", "\x1a" + longText, "\x1a" + longText},
      {"no mark", "old\r\n", "old\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDirectory::write("fileout.dat", row.before);
    appendEventLog(0.25L, 1, 20, state);
    EXPECT_EQ(ScratchDirectory::read("fileout.dat"), row.kept + newLine);
  }
}

// Every failure but a missing file ends the program with its code and a
// line on stderr saying what failed.
class EventLogDeathTest : public EventLogTest {
 protected:
  void SetUp() override {
    EventLogTest::SetUp();
    setProgramName("smo");
  }
  void TearDown() override { setProgramName(nullptr); }
};

TEST_F(EventLogDeathTest, FailuresEndWithTheFatalErrorReport) {
  // A folder of that name cannot be opened for writing: access denied.
  std::filesystem::create_directory("fileout.dat");
  EXPECT_EXIT(appendEventLog(0.25L, 1, 20, state), ::testing::ExitedWithCode(5),
              "^smo: cannot append to fileout.dat: Is a directory\n$");
  std::filesystem::remove("fileout.dat");
  // A full disk: the line does not reach it.
  std::filesystem::create_symlink("/dev/full", "fileout.dat");
  EXPECT_EXIT(appendEventLogGroup(20, state), ::testing::ExitedWithCode(101),
              "^smo: cannot append to fileout.dat: No space left on device\n$");
}

// The disk fills in the middle of a realization's six lines, inside a line
// or between two: the log is cut back to what it held before the group, so
// no cut line and no part of a group stays to shift how later groups read.
TEST_F(EventLogDeathTest, GroupThatCannotBeWrittenWholeIsTakenBackOut) {
  const std::string before = line(" 2.50000000000000E-0001 от источника 1  при Lобс =20");
  const std::size_t lineBytes = before.size();  // every line of the group below is as long
  for (std::size_t room : {std::size_t{100}, 2 * lineBytes, std::size_t{1}}) {
    SCOPED_TRACE(room);
    ScratchDirectory::write("fileout.dat", before);
    state.deviceRate = 20.0L;
    for (int s = 1; s <= 3; ++s) state.P[s] = state.M[s] = 0.5L;
    EXPECT_EXIT(
        {
          FileSizeLimit limit(before.size() + room);
          appendEventLogGroup(20, state);
        },
        ::testing::ExitedWithCode(101), "^smo: cannot append to fileout.dat: File too large\n$");
    EXPECT_EQ(ScratchDirectory::read("fileout.dat"), before);
  }
}

TEST_F(EventLogDeathTest, ReadOnlyFileIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  ScratchDirectory::write("fileout.dat", "old\r\n");
  ::chmod("fileout.dat", 0444);
  EXPECT_EXIT(appendEventLog(0.25L, 1, 20, state), ::testing::ExitedWithCode(5),
              "^smo: cannot append to fileout.dat: Permission denied\n$");
}

}  // namespace
