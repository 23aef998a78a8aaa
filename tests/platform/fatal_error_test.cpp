// The fatal error report: its line and status, the code of each failure of
// the system, and the line that explains a failed file operation.
#include "platform/fatal_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(FatalErrorTest, CodeOfEachFailure) {
  const struct {
    int error;
    int code;
  } rows[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},  {ENFILE, 4},   {EACCES, 5}, {EPERM, 5},  {EROFS, 5},
      {EISDIR, 5},  {ENOSPC, 101}, {EFBIG, 101}, {EDQUOT, 101}, {0, 101},   {EIO, EIO}, {ENXIO, ENXIO},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(fileErrorCode(row.error), row.code);
  }
}

TEST(FatalErrorTest, ExplanationNamesProgramOperationFileAndReason) {
  // Unless a main sets it, the name is the one this program was invoked by.
  EXPECT_STREQ(programName(), "platform_fatal_error_test");
  setProgramName("smo-batch");
  EXPECT_EQ(fileFailureText(EISDIR, "append to", "fileout.dat"),
            "smo-batch: cannot append to fileout.dat: Is a directory");
  // A short write without a reason is a full disk.
  EXPECT_EQ(fileFailureText(0, "write", "laststat.rez"), "smo-batch: cannot write laststat.rez: No space left on device");
  setProgramName(nullptr);
  EXPECT_STREQ(programName(), "platform_fatal_error_test");
}

TEST(FatalErrorDeathTest, ReportLineOnTheConsoleAndTheCodeAsStatus) {
  EXPECT_EQ(fatalErrorText(5), "Runtime error 005 at 0000:0000.");
  EXPECT_EQ(fatalErrorText(205), "Runtime error 205 at 0000:0000.");
  setProgramName("smo");
  // The explanation goes to stderr, the report line stays on stdout.
  EXPECT_EXIT(fatalFileError(EACCES, "open", "laststat.rez"), ::testing::ExitedWithCode(5),
              "^smo: cannot open laststat.rez: Permission denied\n$");
  EXPECT_EXIT(fatalFileError(ENOSPC, "append to", "fileout.dat"), ::testing::ExitedWithCode(101),
              "^smo: cannot append to fileout.dat: No space left on device\n$");
  EXPECT_EXIT(fatalError(205), ::testing::ExitedWithCode(205), "^$");
  setProgramName(nullptr);
}

}  // namespace
