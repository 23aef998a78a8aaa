// The results file: the 1134-byte record byte for byte, loading it back,
// the files that cannot be shown (special files too), and saves that
// neither follow planted links nor lose the previous results on a failure.
#include "results/results_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "support/file_size_limit.h"
#include "support/scratch_directory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The names in the current folder, sorted.
std::vector<std::string> namesHere() {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(".")) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

bool sameTable(const ResultsTable& a, const ResultsTable& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every field holds a value of its own, the steps after count included.
ResultsTable filledTable() {
  ResultsTable t{};
  t.count = 7;
  t.stepWidth = -50;
  t.mScale = 32767;
  t.pScale = 400;
  for (int i = 1; i <= maxSteps; ++i) {
    for (int k = 1; k <= 3; ++k) {
      t.P[i][k] = (3 * i + k) / 71.0L;
      t.M[i][k] = -(i * 1000.0L + k) / 3.0L;
      t.pY[i][k] = static_cast<std::int16_t>(460 - 17 * i - k);
      t.mY[i][k] = static_cast<std::int16_t>(-32768 + 1000 * i + k);
    }
    t.rate[i] = 19.9L + i / 10.0L;
    t.stepX[i] = static_cast<std::int16_t>(55 + 50 * (i - 1));
  }
  t.maxM = 1e-30L;
  return t;
}

class ResultsFileTest : public ::testing::Test {
 protected:
  ScratchDirectory dir;
};

TEST_F(ResultsFileTest, SavedRecordHasEveryFieldAtItsOffset) {
  // All fields 0 but the ones below; a zero real is six zero bytes, so the
  // whole image is known. Steps 4..20 hold leftovers of an earlier use.
  ResultsTable t{};
  t.count = 3;
  t.P[1][1] = 1.0L;
  t.P[2][3] = 0.5L;
  t.M[4][2] = 400.0L;
  t.M[20][3] = -1.0L;
  t.rate[20] = 0.1L;
  t.pY[5][3] = -2;
  t.mY[20][1] = 0x1234;
  t.stepX[17] = 555;
  t.maxM = 0.5L;
  t.stepWidth = -50;
  t.mScale = 620;
  t.pScale = 400;
  Bytes expected(1134, 0);
  const struct {
    int offset;
    Bytes bytes;
  } fields[] = {
      {0, {0x81, 0, 0, 0, 0, 0}},                  // P[1][1] = 1
      {18 + 12, {0x80, 0, 0, 0, 0, 0}},            // P[2][3] = 0.5
      {360 + 54 + 6, {0x89, 0, 0, 0, 0, 0x48}},    // M[4][2] = 400
      {360 + 342 + 12, {0x81, 0, 0, 0, 0, 0x80}},  // M[20][3] = -1
      {720 + 114, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},  // rate[20] = 0.1
      {840 + 24 + 4, {0xFE, 0xFF}},                // pY[5][3] = -2
      {960 + 114, {0x34, 0x12}},                   // mY[20][1]
      {1080 + 32, {0x2B, 0x02}},                   // stepX[17] = 555
      {1120, {0x80, 0, 0, 0, 0, 0}},               // maxM = 0.5
      {1126, {0xCE, 0xFF}},                        // stepWidth = -50
      {1128, {0x6C, 0x02}},                        // mScale = 620
      {1130, {0x90, 0x01}},                        // pScale = 400
      {1132, {0x03, 0x00}},                        // count = 3, last of all
  };
  for (const auto& field : fields) std::copy(field.bytes.begin(), field.bytes.end(), expected.begin() + field.offset);

  writeFileBytes("laststat.rez", Bytes(2000, 0xEE));  // a longer earlier file is replaced whole
  saveResults(t);

  const Bytes actual = fileBytes("laststat.rez");
  ASSERT_EQ(actual.size(), 1134u);
  for (std::size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "byte " << i;
  }
  EXPECT_EQ(namesHere(), std::vector<std::string>{"laststat.rez"});  // no temporary file left
}

TEST_F(ResultsFileTest, SaveThenLoadGivesBackEveryFieldBitForBit) {
  const ResultsTable saved = filledTable();
  ResultsTable copy = saved;
  saveResults(copy);
  ResultsTable loaded{};
  ASSERT_EQ(loadResults(loaded), LoadProblem::none);
  EXPECT_TRUE(sameTable(loaded, saved));
}

TEST_F(ResultsFileTest, LongerFileLoadsFromItsFirstRecord) {
  ResultsTable saved = filledTable();
  saveResults(saved);
  Bytes bytes = fileBytes("laststat.rez");
  Bytes second(1134, 0x55);  // a second record that must not be read
  bytes.insert(bytes.end(), second.begin(), second.end());
  writeFileBytes("laststat.rez", bytes);

  ResultsTable loaded{};
  ASSERT_EQ(loadResults(loaded), LoadProblem::none);
  EXPECT_TRUE(sameTable(loaded, saved));
}

TEST_F(ResultsFileTest, ClearResultsZeroesThePixelFieldsAndKeepsTheValues) {
  ResultsTable t = filledTable();
  const ResultsTable before = t;
  clearResults(t);
  EXPECT_EQ(t.count, 1);
  for (int i = 1; i <= maxSteps; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.stepX[i], 0);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(t.pY[i][k], 0);
      EXPECT_EQ(t.mY[i][k], 0);
      EXPECT_EQ(t.P[i][k].value(), before.P[i][k].value());
      EXPECT_EQ(t.M[i][k].value(), before.M[i][k].value());
    }
    EXPECT_EQ(t.rate[i].value(), before.rate[i].value());
  }
  EXPECT_EQ(t.maxM.value(), before.maxM.value());
  EXPECT_EQ(t.stepWidth, before.stepWidth);
  EXPECT_EQ(t.mScale, before.mScale);
  EXPECT_EQ(t.pScale, before.pScale);
}

TEST_F(ResultsFileTest, CountFromTheFileIsAcceptedFrom0To20) {
  ResultsTable t = filledTable();
  saveResults(t);
  Bytes bytes = fileBytes("laststat.rez");
  const struct {
    std::uint8_t low, high;
    LoadProblem problem;
  } rows[] = {
      {0, 0, LoadProblem::none},           {20, 0, LoadProblem::none},
      {21, 0, LoadProblem::countRange},    {0xFF, 0xFF, LoadProblem::countRange},  // -1
      {0x00, 0x01, LoadProblem::countRange},  // 256
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "count bytes " << int(row.low) << " " << int(row.high));
    bytes[1132] = row.low;
    bytes[1133] = row.high;
    writeFileBytes("laststat.rez", bytes);
    ResultsTable loaded{};
    const ResultsTable before = loaded;
    EXPECT_EQ(loadResults(loaded), row.problem);
    if (row.problem == LoadProblem::none) {
      EXPECT_EQ(loaded.count, row.low);
    } else {
      EXPECT_TRUE(sameTable(loaded, before)) << "a damaged file must leave the table as it was";
    }
  }
}

TEST_F(ResultsFileTest, MissingOrShortFileIsReportedAndLeavesTheTable) {
  ResultsTable t = filledTable();
  const ResultsTable before = t;
  EXPECT_EQ(loadResults(t), LoadProblem::missing);
  EXPECT_TRUE(sameTable(t, before));

  ResultsTable saved = filledTable();
  saved.count = 2;
  saveResults(saved);
  Bytes bytes = fileBytes("laststat.rez");
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1133}}) {
    SCOPED_TRACE(size);
    writeFileBytes("laststat.rez", Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)));
    EXPECT_EQ(loadResults(t), LoadProblem::tooShort);
    EXPECT_TRUE(sameTable(t, before));
  }
}

// A folder, a FIFO or a device in place of the file holds no record: the
// view says the file is damaged, never waits for a writer or reads a device.
TEST_F(ResultsFileTest, SpecialFileInPlaceOfTheResultsIsShownAsDamaged) {
  ResultsTable t = filledTable();
  const ResultsTable before = t;
  const struct {
    const char* what;
    void (*make)();
  } rows[] = {
      {"a folder", [] { std::filesystem::create_directory("laststat.rez"); }},
      {"a FIFO without a writer", [] { ASSERT_EQ(::mkfifo("laststat.rez", 0666), 0); }},
      {"a link to an endless device", [] { std::filesystem::create_symlink("/dev/zero", "laststat.rez"); }},
      {"a link to an empty device", [] { std::filesystem::create_symlink("/dev/null", "laststat.rez"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    row.make();
    EXPECT_EQ(loadResults(t), LoadProblem::tooShort);
    EXPECT_TRUE(sameTable(t, before));
    std::filesystem::remove("laststat.rez");
  }
  // A link to a regular file is read as the file.
  ResultsTable saved = filledTable();
  saveResults(saved);
  std::filesystem::rename("laststat.rez", "saved.rez");
  std::filesystem::create_symlink("saved.rez", "laststat.rez");
  ResultsTable loaded{};
  EXPECT_EQ(loadResults(loaded), LoadProblem::none);
  EXPECT_TRUE(sameTable(loaded, saved));
}

// A save or a load that fails ends the program with the code of the
// failure and says on stderr what failed; a failed save leaves the previous
// results as they were and no temporary file behind.
class FailedFileTest : public ResultsFileTest {
 protected:
  void SetUp() override {
    setProgramName("smo");
    ResultsTable previous = filledTable();
    saveResults(previous);
    previousBytes = fileBytes("laststat.rez");
    ASSERT_EQ(previousBytes.size(), 1134u);
  }
  void TearDown() override { setProgramName(nullptr); }
  Bytes previousBytes;
  ResultsTable next = filledTable();
};

TEST_F(FailedFileTest, FullDiskEndsWithCode101) {
  EXPECT_EXIT(
      {
        FileSizeLimit limit(1000);  // the disk fills before the record's end
        saveResults(next);
      },
      ::testing::ExitedWithCode(101), "^smo: cannot write laststat.rez: File too large\n$");
  EXPECT_EQ(fileBytes("laststat.rez"), previousBytes);
  EXPECT_EQ(namesHere(), std::vector<std::string>{"laststat.rez"});
}

TEST_F(FailedFileTest, FolderOfThatNameEndsWithAccessDenied) {
  std::filesystem::remove("laststat.rez");
  std::filesystem::create_directory("laststat.rez");
  EXPECT_EXIT(saveResults(next), ::testing::ExitedWithCode(5),
              "^smo: cannot replace laststat.rez: Is a directory\n$");
  EXPECT_EQ(namesHere(), std::vector<std::string>{"laststat.rez"});
}

TEST_F(FailedFileTest, ReadOnlyFileIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  ::chmod("laststat.rez", 0444);
  EXPECT_EXIT(saveResults(next), ::testing::ExitedWithCode(5),
              "^smo: cannot replace laststat.rez: Permission denied\n$");
  EXPECT_EQ(fileBytes("laststat.rez"), previousBytes);
}

// A results file that cannot be opened (here a path through a file, as if it
// were a folder) ends the program with the system's code and says so.
TEST_F(FailedFileTest, LoadThatCannotOpenEndsWithItsCode) {
  ResultsTable t{};
  EXPECT_EXIT((void)loadResultsFrom("laststat.rez/laststat.rez", t), ::testing::ExitedWithCode(3),
              "^smo: cannot open laststat.rez/laststat.rez: Not a directory\n$");
}

// Saves never share a temporary name, and a link planted at one pointing
// at a file elsewhere leaves that file untouched.
TEST_F(ResultsFileTest, PlantedTemporaryLinkNeverRedirectsTheSave) {
  ScratchDirectory elsewhere;
  ScratchDirectory::write("victim", "keep");
  const std::filesystem::path victim = elsewhere.path() / "victim";
  std::filesystem::current_path(dir.path());
  std::filesystem::create_symlink(victim, "laststat.rez.tmp");
  ResultsTable saved = filledTable();
  saveResults(saved);
  EXPECT_EQ(ScratchDirectory::read(victim.c_str()), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink("laststat.rez"));
  ResultsTable loaded{};
  ASSERT_EQ(loadResults(loaded), LoadProblem::none);
  EXPECT_TRUE(sameTable(loaded, saved));
  EXPECT_EQ(namesHere(), (std::vector<std::string>{"laststat.rez", "laststat.rez.tmp"}));
}

}  // namespace
