// smo-batch --replications: the same files for one job and for four; the
// first replication is the plain sweep at the run's clock, and any other
// reruns alone from the clock run.json gives it; a failed replication is
// named in one line, left out of the summary and told by the exit status;
// the options' refusals.
#include "batch/replications/runner.h"
#include "batch/replications/seeds.h"

#include <nlohmann/json.hpp>
#include <set>

#include "batch/batch_fixture.h"

namespace {

using namespace batch_test;

// A short sweep with a cap low enough that some realizations are capped.
const std::vector<std::string> kSweep = {"--clock", "12:34:56.78", "--from", "20", "--to", "22", "--max-events", "900"};

// The first list is taken by value, so kSweep and the other shared lists stay as they are when
// options are appended.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every file under `folder` but the progress logs (they carry timings), by
// its path inside the folder.
std::set<std::string> filesUnder(const std::string& folder) {
  // A set, because the directory iterator gives entries in no particular order and two trees are
  // compared as wholes.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders themselves are not listed, so an empty one left behind goes unnoticed by the
    // comparison.
    if (entry.is_regular_file() && entry.path().filename() != "progress.log") {
      // Taken relative to the folder, one/rep-001/results.csv and four/rep-001/results.csv both
      // become rep-001/results.csv and can be compared.
      names.insert(fs::relative(entry.path(), folder).string());
    }
  }
  return names;
}

nlohmann::json recordOf(const std::string& path) {
  const std::vector<std::uint8_t> json = fileBytes(path);
  // Text that is not valid JSON makes parse throw, which fails the test that asked for the record.
  return nlohmann::json::parse(json.begin(), json.end());
}

// A run.json less the wall-clock times of its start and end.
nlohmann::json recordWithoutTimes(const std::string& path) {
  nlohmann::json record = recordOf(path);
  record.erase("started");
  record.erase("ended");
  return record;
}

// The two runs differ in --jobs and --out alone. As their run.json files must match but for the
// times, neither of these may leave a trace in the record.
TEST_F(BatchRunTest, OneJobAndFourJobsWriteTheSameFiles) {
  std::string err;
  ASSERT_EQ(batch(with(kSweep, {"--replications", "5", "--jobs", "1", "--out", "one"}), err), 0) << err;
  ASSERT_EQ(batch(with(kSweep, {"--replications", "5", "--jobs", "4", "--out", "four"}), err), 0) << err;
  EXPECT_NE(err.find("5 replications (0 failed), 4 at a time"), std::string::npos) << err;

  const std::set<std::string> files = filesUnder("one");
  EXPECT_EQ(files, filesUnder("four"));
  // Named by hand, since two trees that lack the same file would still be equal to each other.
  for (const char* name : {"summary.csv", "run.json", "rep-001/laststat.rez", "rep-005/fileout.dat",
                           "rep-003/results.csv", "rep-002/chart-P1.png"}) {
    EXPECT_EQ(files.count(name), 1u) << name;
  }
  for (const std::string& name : files) {
    if (fs::path(name).filename() == "run.json") {
      EXPECT_EQ(recordWithoutTimes("one/" + name), recordWithoutTimes("four/" + name)) << name;
    } else {
      EXPECT_EQ(fileBytes("one/" + name), fileBytes("four/" + name)) << name;
    }
  }

  // The summary against the replications' own results: the same rates,
  // the mean of their P1, and the capped realizations counted per rate.
  const auto summary = csvRows("one/summary.csv");
  // The heading and one row for each of the rates 20, 21 and 22; the step is the default 1.
  ASSERT_EQ(summary.size(), 4u);
  int cappedSeen = 0;
  for (int row = 1; row <= 3; ++row) {
    double sum = 0;
    int capped = 0;
    for (int r = 1; r <= 5; ++r) {
      const auto rep = csvRows("one/" + replicationFolder(r, 5) + "/results.csv");
      ASSERT_EQ(rep.size(), 4u);
      EXPECT_EQ(rep[row][0], summary[row][0]) << "the same rate";
      sum += numberOf(rep[row][1]);
      // The comparison adds 1 for a capped realization and 0 otherwise.
      capped += rep[row][21] == "capped";
    }
    // The mean is worked out again from the printed numbers, so it is compared with a tolerance,
    // not digit for digit.
    EXPECT_NEAR(std::stod(summary[row][1]), sum / 5, 1e-12) << "mean of P1 at " << summary[row][0];
    EXPECT_FALSE(summary[row][7].empty()) << "five replications give an interval";
    // Column 13 counts the replications that went into the row; it falls below the number asked
    // for when one fails.
    EXPECT_EQ(summary[row][13], "5");
    EXPECT_EQ(summary[row][14], std::to_string(capped));
    cappedSeen += capped;
  }
  // Without this, a cap of 900 that was never reached would leave the column of capped counts
  // compared with zeros throughout.
  EXPECT_GT(cappedSeen, 0) << "the fixture is meant to cap some realizations";
}

TEST_F(BatchRunTest, EachReplicationIsASweepThatRerunsAloneAtItsClock) {
  std::string err;
  ASSERT_EQ(batch(with(kSweep, {"--replications", "3", "--out", "reps"}), err), 0) << err;
  ASSERT_EQ(batch(with(kSweep, {"--out", "plain"}), err), 0) << err;

  // Replication 1 runs at the run's own clock: it is the plain sweep.
  for (const char* name : {"laststat.rez", "fileout.dat", "results.csv"}) {
    // run.json is left out of the comparison because it records a run of replications on one side
    // and a plain sweep on the other.
    EXPECT_EQ(fileBytes("reps/rep-001/" + std::string(name)), fileBytes("plain/" + std::string(name))) << name;
  }

  const nlohmann::json record = recordOf("reps/run.json");
  EXPECT_EQ(record["command"], "replications");
  EXPECT_EQ(record["replications"], 3);
  EXPECT_EQ(record["failed"], 0);
  // 12 * 3600 + 34 * 60 + 56 = 45296 seconds, and with the .78 that is 4529678 hundredths.
  EXPECT_EQ(record["runSeed"], 4529678) << "12:34:56.78 in hundredths of a second";
  EXPECT_EQ(record["maxEvents"], 900);
  // ASSERT, because indexing a const JSON array past its end is undefined rather than an error.
  ASSERT_EQ(record["replicationClocks"].size(), 3u);
  EXPECT_EQ(record["replicationClocks"][0]["clock"], "12:34:56.78");
  // 1229491 hundredths. That is 5339813 after the first clock, wrapped at the 8640000 hundredths
  // of a day: 4529678 + 5339813 = 9869491, less 8640000.
  EXPECT_EQ(record["replicationClocks"][1]["clock"], "03:24:54.91");
  EXPECT_EQ(record["replicationClocks"][2]["folder"], "rep-003");

  // Replication 2 rerun alone from its clock.
  const std::string clock = record["replicationClocks"][1]["clock"];
  // The sweep is spelled out instead of built from kSweep, which already holds a --clock; an
  // option given twice is refused.
  ASSERT_EQ(batch({"--clock", clock, "--from", "20", "--to", "22", "--max-events", "900", "--out", "alone"}, err), 0)
      << err;
  for (const char* name : {"laststat.rez", "fileout.dat", "results.csv"}) {
    EXPECT_EQ(fileBytes("reps/rep-002/" + std::string(name)), fileBytes("alone/" + std::string(name))) << name;
  }
  // If every replication ran at the same clock, the comparisons above could still hold; this rules
  // that out.
  EXPECT_NE(fileBytes("reps/rep-002/laststat.rez"), fileBytes("reps/rep-001/laststat.rez"))
      << "replications differ";
}

// The textbook model's replications differ by their generator seeds, derived
// from --seed; run.json lists them, each reruns alone with its --seed, and
// the job count changes nothing. --report draws the summary.
TEST_F(BatchRunTest, TextbookReplicationsDifferByTheirSeedsAndRerunAlone) {
  // The seed's value stands at index 5, and the rerun below replaces it there; keep the two in
  // step when options are added in front.
  const std::vector<std::string> sweep = {"--model", "textbook", "--order", "fifo", "--seed", "7", "--from", "20",
                                          "--to", "30", "--step", "10", "--max-events", "20000"};
  std::string err;
  ASSERT_EQ(batch(with(sweep, {"--replications", "3", "--jobs", "1", "--report", "--out", "one"}), err), 0) << err;
  ASSERT_EQ(batch(with(sweep, {"--replications", "3", "--jobs", "3", "--out", "three"}), err), 0) << err;
  // Just the summary is compared, as --report went to the first run alone and the trees differ by
  // its files.
  EXPECT_EQ(fileBytes("one/summary.csv"), fileBytes("three/summary.csv"));
  for (const char* name : {"report.html", "report.pdf"}) EXPECT_TRUE(fs::exists("one/" + std::string(name))) << name;
  EXPECT_FALSE(fs::exists("one/rep-001/report.html")) << "the report is of the summary";

  const nlohmann::json record = recordOf("one/run.json");
  EXPECT_EQ(record["model"], "textbook");
  EXPECT_EQ(record["runSeed"], 7);
  ASSERT_EQ(record["replicationSeeds"].size(), 3u);
  EXPECT_EQ(record["replicationSeeds"][0]["seed"], 7) << "replication 1 is the run's own seed";
  // Read as unsigned 64 bits: the expected seed has its top bit set and would not fit a signed
  // number.
  const std::uint64_t second = record["replicationSeeds"][1]["seed"];
  EXPECT_EQ(second, 7u + 0x9E3779B97F4A7C15u);

  std::vector<std::string> alone = sweep;
  // Replaced in place, not appended, because a second --seed would be refused.
  alone[5] = std::to_string(second);
  ASSERT_EQ(batch(with(alone, {"--out", "alone"}), err), 0) << err;
  for (const char* name : {"laststat.rez", "fileout.dat", "results.csv"}) {
    EXPECT_EQ(fileBytes("one/rep-002/" + std::string(name)), fileBytes("alone/" + std::string(name))) << name;
  }
  EXPECT_NE(fileBytes("one/rep-002/laststat.rez"), fileBytes("one/rep-001/laststat.rez")) << "replications differ";
}

TEST_F(BatchRunTest, AFailedReplicationIsNamedAndLeftOutOfTheSummary) {
  // The folder has to exist before the run so that a plain file can take the name rep-002, where
  // that replication needs a folder. The other two find nothing in their way.
  fs::create_directory("out");
  ScratchDirectory::write("out/rep-002", "a file where replication 2's folder goes");
  std::string err;
  EXPECT_EQ(batch(with(kSweep, {"--replications", "3", "--jobs", "2", "--out", "out"}), err),
            kBatchReplicationFailed);
  std::vector<std::string> failureLines;
  for (const std::string& line : split(err, '\n')) {
    // The colon matters: the closing line with "(1 failed)" has none after the word and is not
    // collected.
    if (line.find("failed:") != std::string::npos) failureLines.push_back(line);
  }
  ASSERT_EQ(failureLines.size(), 1u) << err;
  // The start of the line is checked and what follows the exit status is left open. The clock is
  // the one a run at 12:34:56.78 gives its second replication, so it can be rerun from this line.
  EXPECT_EQ(failureLines[0].rfind("smo-batch: replication 2 (rep-002, clock 03:24:54.91) failed: exit status 2", 0),
            0u)
      << failureLines[0];
  EXPECT_NE(err.find("3 replications (1 failed)"), std::string::npos) << err;
  EXPECT_EQ(recordOf("out/run.json")["failed"], 1);

  const auto summary = csvRows("out/summary.csv");
  ASSERT_EQ(summary.size(), 4u);
  // Three replications less the failed one. The row for the rate stays; it just rests on fewer
  // results.
  EXPECT_EQ(summary[1][13], "2") << "the two that ran";
  // The file in the way must survive: the run may not replace it to make room for its folder.
  EXPECT_EQ(ScratchDirectory::read("out/rep-002"), "a file where replication 2's folder goes");
  // A failure does not stop the replications after it.
  EXPECT_TRUE(fs::exists("out/rep-003/laststat.rez"));
}

TEST_F(BatchRunTest, ReplicationOptionsAreRefusedInOneLine) {
  // The upper limit 8640000 equals the number of hundredths in a day, 24 * 360000, and so the
  // number of different clocks; 8640001 is the first count beyond it.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{"--replications", "0"}, "--replications: \"0\" is not a whole number from 1 to 8640000"},
      {{"--replications", "8640001"}, "is not a whole number from 1"},
      {{"--replications", "2.5"}, "--replications: \"2.5\" is not a whole number"},
      {{"--replications", "x"}, "is not a whole number"},
      {{"--replications", "4", "--jobs", "0"}, "--jobs: \"0\" is not a whole number from 1"},
      {{"--replications", "4", "--jobs", "-2"}, "--jobs: \"-2\" is not a whole number"},
      {{"--jobs", "4"}, "--jobs says how many replications run at once, so it needs --replications"},
      {{"--show", "laststat.rez", "--replications", "4"}, "--replications cannot go with it"},
      {{"--replications", "4", "--step", "0"}, "--step is 0"},
      {{"--model", "textbook", "--exact-only", "--replications", "2"}, "--replications cannot go with it"},
  };
  for (const auto& row : rows) {
    const std::vector<std::string> args = with({"--out", "out"}, row.args);
    SCOPED_TRACE(testing::PrintToString(args));
    std::string err;
    EXPECT_EQ(batch(args, err), kBatchRefused);
    EXPECT_EQ(err.rfind("smo-batch: ", 0), 0u) << err;
    EXPECT_NE(err.find(row.says), std::string::npos) << err;
    // Counts the line end that closes the message too, so exactly one means a single finished
    // line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(folderContents().empty()) << "written: " << testing::PrintToString(folderContents());
  }
  // The accepting side of the table: valid counts choose the command and are stored as numbers.
  const BatchRequest request = parsed({"--replications", "7", "--jobs", "3"});
  EXPECT_EQ(request.command, BatchCommand::runReplications);
  EXPECT_EQ(request.options.replications, 7);
  EXPECT_EQ(request.options.jobs, 3);
  // 0 can come only from leaving the option out, since a typed 0 is refused above; it therefore
  // marks a plain sweep.
  EXPECT_EQ(parsed({}).options.replications, 0) << "one plain sweep by default";
}

}  // namespace
