// Outputs written whole or not at all: through a temporary file renamed into
// place, the earlier file kept when writing fails, and the temporary files
// removed when SIGINT or SIGTERM ends the process by that signal.
#include "batch/export/output_file.h"

#include <signal.h>
#include <sys/stat.h>

#include "batch/batch_fixture.h"

namespace {

using namespace batch_test;

TEST(OutputFileTest, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  ScratchDirectory dir;
  writeFileBytes("results.csv", {'o', 'l', 'd'});
  std::string problem;
  ASSERT_TRUE(writeOutputFile("results.csv", "new,text\n", problem)) << problem;
  const std::string text = ScratchDirectory::read("results.csv");
  EXPECT_EQ(text, "new,text\n");
  EXPECT_EQ(folderContents(), std::vector<std::string>{"./results.csv"});
  struct stat info {};
  ASSERT_EQ(::stat("results.csv", &info), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "the mode of a newly made file, not mkstemp's 0600";
}

TEST(OutputFileTest, AFailedWriteKeepsWhatWasThereAndSaysWhy) {
  ScratchDirectory dir;
  fs::create_directory("results.csv");
  std::string problem;
  EXPECT_FALSE(writeOutputFile("results.csv", "rows\n", problem));
  EXPECT_EQ(problem.rfind("smo-batch: could not write results.csv: ", 0), 0u) << problem;
  EXPECT_TRUE(fs::is_directory("results.csv"));
  EXPECT_EQ(folderContents(), std::vector<std::string>{"./results.csv"}) << "no temporary file left";
}

// The process dies by the signal it was sent, as it would without the
// handler, and the temporary file of the output being written is gone.
TEST(OutputFileDeathTest, ASignalRemovesTheTemporaryFilesAndEndsTheProcessByIt) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ScratchDirectory dir;
    writeFileBytes("chart-P1.png", {'o', 'l', 'd'});
    EXPECT_EXIT(
        {
          const OutputSignalGuard guard;
          FileReplacement out;
          std::string problem;
          if (!beginOutput("chart-P1.png", out, problem)) std::exit(1);
          if (::write(out.fd, "half", 4) != 4) std::exit(1);
          ::raise(signal);
          std::exit(0);  // not reached
        },
        testing::KilledBySignal(signal), "");
    EXPECT_EQ(folderContents(), std::vector<std::string>{"./chart-P1.png"});
    EXPECT_EQ(ScratchDirectory::read("chart-P1.png"), "old") << "the earlier file untouched";
  }
}

}  // namespace
