// smo-batch's commands end to end: an out folder that cannot be written
// refused before the sweep, and --show giving the CSV and charts of the run
// that saved a file, or refusing a file the results view would not show.
#include "batch/commands.h"

#include <sys/stat.h>

#include "results/results_file.h"
#include "batch/batch_fixture.h"

namespace {

using namespace batch_test;

TEST_F(BatchRunTest, AnOutFolderThatCannotBeWrittenIsRefusedBeforeTheSweep) {
  writeFileBytes("plain", {'x'});
  const struct {
    const char* out;
    const char* says;
  } rows[] = {
      {"plain", "is not a folder"},
      {"plain/sub", "Not a directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.out);
    std::string err;
    EXPECT_EQ(batch({"--clock", "12:34:56.78", "--out", row.out}, err), kBatchRefused);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find(std::string("--out \"") + row.out + "\""), std::string::npos) << err;
    EXPECT_NE(err.find(row.says), std::string::npos) << err;
    EXPECT_EQ(folderContents(), std::vector<std::string>{"./plain"});
  }
  EXPECT_EQ(fileBytes("plain"), std::vector<std::uint8_t>{'x'});
}

// A missing out folder is made with its parents; a range that ends below
// its start runs its first rate alone, as smo's sweep does, and says so.
TEST_F(BatchRunTest, AMissingOutFolderIsMadeWithItsParentsAndARangeBelowItsStartRunsOneRate) {
  std::string err;
  ASSERT_EQ(batch({"--clock", "12:34:56.78", "--from", "40", "--to", "30", "--out", "a/b/c"}, err), 0) << err;
  const std::vector<std::string> lines = split(err, '\n');
  ASSERT_GE(lines.size(), 3u) << err;
  EXPECT_EQ(lines[0], "smo-batch: --from 40 is above --to 30, so the sweep runs device rate 40 alone, as smo's sweep does");
  EXPECT_EQ(lines[1].rfind("step 1/1  rate 40  ", 0), 0u) << err;
  EXPECT_EQ(lines[2].rfind("1 realization (0 capped); ", 0), 0u) << err;
  const auto rows = csvRows("a/b/c/results.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "40");
}

// An output name taken by a folder or a device is found before the first
// realization: refused with its name, and nothing run or written.
TEST_F(BatchRunTest, AnOutputThatCannotBeWrittenIsRefusedBeforeTheFirstRealization) {
  const struct {
    std::vector<std::string> command;
    const char* name;
    bool folder;  // else a named pipe
  } rows[] = {
      {{}, "laststat.rez", true},
      {{}, "fileout.dat", true},
      {{}, "results.csv", true},
      {{}, "run.json", true},
      {{}, "chart-M2.png", true},
      {{}, "results.csv", false},
      {{"--show", "saved.rez"}, "chart-P1.png", true},
  };
  std::vector<std::uint8_t> record(kResultsRecordSize, 0);
  writeFileBytes("saved.rez", record);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all("out");
    fs::create_directory("out");
    const std::string taken = std::string("out/") + row.name;
    if (row.folder) {
      fs::create_directory(taken);
    } else {
      ASSERT_EQ(::mkfifo(taken.c_str(), 0666), 0);
    }
    std::vector<std::string> args = row.command.empty()
                                        ? std::vector<std::string>{"--clock", "12:34:56.78", "--to", "20"}
                                        : row.command;
    args.insert(args.end(), {"--out", "out"});
    std::string err;
    EXPECT_EQ(batch(args, err), kBatchRefused);
    EXPECT_EQ(err.rfind(std::string("smo-batch: --out \"out\": ") + row.name +
                            (row.folder ? " is a folder" : " is not a regular file"),
                        0),
              0u)
        << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "no realization ran: " << err;
    std::vector<std::string> contents;
    for (const auto& entry : fs::directory_iterator("out")) contents.push_back(entry.path().filename().string());
    EXPECT_EQ(contents, std::vector<std::string>{row.name}) << "nothing written";
  }
}

// ---- --show --------------------------------------------------------------------

TEST_F(BatchRunTest, ShowGivesTheCsvAndChartsOfTheRunThatSavedTheFile) {
  ASSERT_EQ(batch({"--clock", "01:02:03.04", "--from", "20", "--to", "24", "--step", "2", "--out", "run"}), 0);
  ASSERT_EQ(batch({"--show", "run/laststat.rez", "--out", "shown"}), 0);
  EXPECT_FALSE(fs::exists("shown/laststat.rez")) << "nothing is run";
  EXPECT_FALSE(fs::exists("shown/fileout.dat"));
  EXPECT_NE(ScratchDirectory::read("shown/run.json").find("\"shownFrom\": \"run/laststat.rez\""), std::string::npos);

  const auto ran = csvRows("run/results.csv");
  const auto shown = csvRows("shown/results.csv");
  ASSERT_EQ(ran.size(), 1u + 3);
  ASSERT_EQ(shown.size(), ran.size());
  EXPECT_EQ(shown[0], kHeader);
  for (std::size_t i = 1; i < ran.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    ASSERT_EQ(shown[i].size(), kHeader.size());
    for (std::size_t c = 0; c < kHeader.size(); ++c) {
      // Rate, P and M are in the file; the rest is not.
      EXPECT_EQ(shown[i][c], c < 7 ? ran[i][c] : "") << kHeader[c];
    }
  }
  for (const char* chart : {"chart-P1.png", "chart-P2.png", "chart-P3.png", "chart-M1.png", "chart-M2.png",
                            "chart-M3.png"}) {
    EXPECT_EQ(fileBytes(std::string("shown/") + chart), fileBytes(std::string("run/") + chart)) << chart;
  }
}

TEST_F(BatchRunTest, ShowRefusesAFileTheResultsViewWouldNotShow) {
  std::vector<std::uint8_t> record(kResultsRecordSize, 0);
  writeFileBytes("short.rez", std::vector<std::uint8_t>(kResultsRecordSize - 1, 0));
  record[1132] = 21;  // count, little-endian
  writeFileBytes("count21.rez", record);
  record[1132] = 0xFF;
  record[1133] = 0xFF;  // -1
  writeFileBytes("countMinus1.rez", record);
  fs::create_directory("folder.rez");
  const std::vector<std::string> before = folderContents();

  const struct {
    const char* file;
    const char* says;
  } rows[] = {
      {"nothing.rez", "no such file"},
      {"short.rez", "shorter than one record (1134 bytes)"},
      {"count21.rez", "outside 0..20"},
      {"countMinus1.rez", "outside 0..20"},
      {"folder.rez", "is not a file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    std::string err;
    EXPECT_EQ(batch({"--show", row.file, "--out", "out"}, err), kBatchRefused);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find(row.says), std::string::npos) << err;
    EXPECT_EQ(folderContents(), before) << "nothing written";
  }

  // A record of count 0 is a file the results view shows: empty charts.
  record[1132] = 0;
  record[1133] = 0;
  writeFileBytes("count0.rez", record);
  ASSERT_EQ(batch({"--show", "count0.rez", "--out", "out"}), 0);
  EXPECT_EQ(csvRows("out/results.csv").size(), 1u);
}

}  // namespace
