// smo-batch: its options read into the record (numbers as the field editor
// reads them, every bad argument refused in one line with nothing written),
// a default sweep that writes the very bytes the program writes for the same
// time of day, the event cap that ends a realization that cannot converge,
// --show giving the CSV and charts of the run that saved the file, and the
// CSV's number text.
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/number_text.h"
#include "results/results_file.h"
#include "support/scratch_directory.h"
#include "shell/program.h"
#include "shell/rate_sweep.h"
#include "sim/realization.h"
#include "support/screen_test.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kNever = UINT64_MAX;  // hidden from the event loop's poll; ReadKey still takes it

std::vector<const char*> argvOf(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"smo-batch"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return argv;
}

int batch(const std::vector<std::string>& args) {
  const std::vector<const char*> argv = argvOf(args);
  return runBatch(static_cast<int>(argv.size()), argv.data());
}

// runBatch with its stderr kept in `err`.
int batch(const std::vector<std::string>& args, std::string& err) {
  testing::internal::CaptureStderr();
  const int status = batch(args);
  err = testing::internal::GetCapturedStderr();
  return status;
}

BatchRequest parsed(const std::vector<std::string>& args) {
  const std::vector<const char*> argv = argvOf(args);
  BatchRequest request;
  parseBatchOptions(static_cast<int>(argv.size()), argv.data(), request);
  return request;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The CSV as rows of fields, the header first.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
  const std::vector<std::uint8_t> bytes = fileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_FALSE(text.empty()) << path;
  if (!text.empty()) {
    EXPECT_EQ(text.back(), '\n') << "every row ends with a line feed";
    text.pop_back();
  }
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : split(text, '\n')) rows.push_back(split(line, ','));
  return rows;
}

double numberOf(const std::string& text) {
  int errorPosition = 0;
  const Real value = parseReal(text, errorPosition);
  EXPECT_EQ(errorPosition, 0) << '"' << text << "\" is a number";
  return value.value();
}

std::vector<std::string> folderContents() {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(".")) names.push_back(entry.path().string());
  return names;
}

int logLines(const std::string& path) {
  const std::vector<std::uint8_t> bytes = fileBytes(path);
  int n = 0;
  for (std::size_t i = 1; i < bytes.size(); ++i) n += bytes[i - 1] == '\r' && bytes[i] == '\n';
  return n;
}

const std::vector<std::string> kHeader = {
    "rate",      "P1",        "P2",        "P3",        "M1",        "M2",        "M3",        "relErrP1",
    "relErrP2",  "relErrP3",  "relErrM1",  "relErrM2",  "relErrM3",  "arrivals1", "arrivals2", "arrivals3",
    "refusals1", "refusals2", "refusals3", "events",    "modelTime", "end"};

// A fresh folder for each test, the fixture's headless backend behind the
// program, and the hooks checked to be left as the program needs them.
class BatchRunTest : public HeadlessScreenTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(realizationWatch.maxEvents, 0u) << "the program itself runs without a cap";
    EXPECT_EQ(realizationWatch.progress, nullptr);
    EXPECT_EQ(sweepObserver.afterStep, nullptr);
    EXPECT_FALSE(screen().discardDrawing);
    HeadlessScreenTest::TearDown();
  }
  ScratchDirectory dir;
};

// ---- Options --------------------------------------------------------------------

TEST(BatchOptionsTest, DefaultsAreTheProgramsAndNumbersAreStoredAsTyped) {
  const BatchRequest defaults = parsed({});
  ASSERT_EQ(defaults.command, BatchCommand::runSweep) << defaults.text;
  EXPECT_EQ(defaults.options.sourceRate[1].value(), 100);
  EXPECT_EQ(defaults.options.sourceRate[2].value(), 101);
  EXPECT_EQ(defaults.options.sourceRate[3].value(), 92);
  EXPECT_EQ(defaults.options.rateFrom.value(), 20);
  EXPECT_EQ(defaults.options.rateTo.value(), 30);
  EXPECT_EQ(defaults.options.rateStep.value(), 1);
  EXPECT_FALSE(defaults.options.clockFixed) << "the system clock, as the program reads it";
  EXPECT_EQ(defaults.options.maxEvents, 0u);
  EXPECT_EQ(defaults.options.outDir, ".");

  // The field editor's syntax (a bare point, an exponent, a leading blank)
  // and its rounding to the stored precision.
  const BatchRequest given = parsed({"--sources", "1.5,2E1,.5", "--from", " 0.7", "--to", "7e-1", "--step", "0.04",
                                     "--clock", "1:02:03.04", "--max-events", "1000", "--out", "there"});
  ASSERT_EQ(given.command, BatchCommand::runSweep) << given.text;
  const BatchOptions& o = given.options;
  EXPECT_EQ(o.sourceRate[1].value(), 1.5);
  EXPECT_EQ(o.sourceRate[2].value(), 20);
  EXPECT_EQ(o.sourceRate[3].value(), 0.5);
  EXPECT_EQ(o.rateFrom.value(), Real(0.7L).value());
  EXPECT_NE(o.rateFrom.value(), 0.7) << "0.7 held with 40 bits, not as a double";
  EXPECT_EQ(o.rateTo.value(), o.rateFrom.value());
  EXPECT_EQ(o.rateStep.value(), Real(0.04L).value());
  EXPECT_TRUE(o.clockFixed);
  EXPECT_EQ(o.clock.hours, 1);
  EXPECT_EQ(o.clock.minutes, 2);
  EXPECT_EQ(o.clock.seconds, 3);
  EXPECT_EQ(o.clock.hundredths, 4);
  EXPECT_EQ(o.maxEvents, 1000u);
  EXPECT_EQ(o.outDir, "there");

  const BatchRequest show = parsed({"--show", "saved/laststat.rez"});
  EXPECT_EQ(show.command, BatchCommand::showResults);
  EXPECT_EQ(show.options.showFile, "saved/laststat.rez");

  const BatchRequest help = parsed({"--help"});
  ASSERT_EQ(help.command, BatchCommand::printHelp);
  for (const char* word : {"Usage: smo-batch", "--sources", "--max-events", "--show", "results.csv"}) {
    EXPECT_NE(help.text.find(word), std::string::npos) << word;
  }
}

// Every refusal is one line naming what is wrong, status 2, and nothing is
// written: not the out folder, not a file.
TEST_F(BatchRunTest, BadArgumentsAreRefusedInOneLineAndWriteNothing) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{"--from", "0"}, "--from must be above 0"},
      {{"--from=-5"}, "--from must be above 0"},
      {{"--sources", "100,0,92"}, "source 2 must be above 0"},
      {{"--sources", "100,101,-92"}, "source 3 must be above 0"},
      {{"--sources", "1e-50,101,92"}, "source 1 must be above 0"},  // stored as 0
      {{"--to", "-1"}, "--to must be above 0"},
      {{"--step", "0"}, "--step is 0"},
      {{"--step=-1"}, "--step is negative"},
      {{"--step", "0.5"}, "needs 21 realizations"},
      {{"--step", "0.0001"}, "needs more than 1000 realizations"},
      {{"--from", "abc"}, "--from: \"abc\" is not a number"},
      {{"--to", "3O"}, "--to: \"3O\" is not a number"},
      {{"--step", ""}, "--step: \"\" is not a number"},
      {{"--sources", "100,1x1,92"}, "--sources: \"1x1\" is not a number"},
      {{"--sources", "100,101"}, "is not three rates"},
      {{"--sources", "100,101,92,7"}, "is not three rates"},
      {{"--from", "1e4000"}, "is too large"},
      {{"--clock", "24:00:00.00"}, "is not a time of day"},
      {{"--clock", "12:34:56"}, "is not a time of day"},
      {{"--clock", "12:60:00.00"}, "is not a time of day"},
      {{"--max-events", "0"}, "is not a whole number above 0"},
      {{"--max-events", "1.5"}, "is not a whole number above 0"},
      {{"--max-events", "-3"}, "is not a whole number above 0"},
      {{"--bogus"}, "--bogus"},
      {{"stray"}, "stray"},
      {{"--from"}, "--from"},
      {{"--show", "laststat.rez", "--from", "20"}, "--from cannot go with it"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = {"--out", "out"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const BatchRequest request = parsed(args);
    EXPECT_EQ(request.command, BatchCommand::refuse);
    EXPECT_EQ(request.text.rfind("smo-batch: ", 0), 0u) << request.text;
    EXPECT_NE(request.text.find(row.says), std::string::npos) << request.text;
    EXPECT_EQ(request.text.find('\n'), std::string::npos) << request.text;

    std::string err;
    EXPECT_EQ(batch(args, err), kBatchRefused);
    EXPECT_EQ(err, request.text + "\n");
    EXPECT_TRUE(folderContents().empty()) << "written: " << testing::PrintToString(folderContents());
  }
}

TEST_F(BatchRunTest, AnOutFolderThatCannotBeWrittenIsRefusedBeforeTheSweep) {
  writeFileBytes("plain", {'x'});
  const struct {
    const char* out;
    const char* says;
  } rows[] = {
      {"plain", "is not a folder"},
      {"plain/sub", "Not a directory"},
      {"missing/sub", "No such file or directory"},  // only the last folder is made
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

// ---- The sweep --------------------------------------------------------------------

TEST_F(BatchRunTest, DefaultSweepWritesTheProgramsBytesForTheSameTimeOfDay) {
  // Both folders hold the same earlier log, which both runs append to.
  fs::create_directory("batch");
  fs::create_directory("program");
  const std::string earlier = toCp866("запись прошлого сеанса\r\n");
  const std::vector<std::uint8_t> earlierLog(earlier.begin(), earlier.end());
  writeFileBytes("batch/fileout.dat", earlierLog);
  writeFileBytes("program/fileout.dat", earlierLog);

  ASSERT_EQ(batch({"--clock", "12:34:56.78", "--out", "batch"}), 0);

  // The interactive program, headless: menu item 2, Enter at the start
  // prompt, Enter at each of the eleven closing prompts, then "Выход".
  fs::current_path("program");
  program = ProgramData{};
  backend.setTimeOfDay({12, 34, 56, 78});
  backend.pressKeys({kKeyExtended, kScanRight, kKeyEnter});
  backend.pressKey(kKeyEnter);
  for (int i = 0; i < 11; ++i) backend.pressKey(kKeyEnter, kNever);
  backend.pressKeys({kKeyExtended, kScanLeft, kKeyEnter});
  ASSERT_EQ(runProgram(), 0);
  EXPECT_EQ(backend.keysLeft(), 0u);
  fs::current_path("..");

  const std::vector<std::uint8_t> saved = fileBytes("batch/laststat.rez");
  ASSERT_EQ(saved.size(), 1134u);
  EXPECT_EQ(saved, fileBytes("program/laststat.rez"));
  EXPECT_EQ(fileBytes("batch/fileout.dat"), fileBytes("program/fileout.dat"));
  EXPECT_EQ(logLines("batch/fileout.dat"), 1 + 66) << "the earlier line kept, six lines per realization";

  // The CSV: the saved table row by row, and what the table does not keep.
  ResultsTable table{};
  ASSERT_EQ(loadResultsFrom("batch/laststat.rez", table), LoadProblem::none);
  const auto rows = csvRows("batch/results.csv");
  ASSERT_EQ(rows.size(), 1u + 11);
  EXPECT_EQ(rows[0], kHeader);
  for (int i = 1; i <= 11; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const std::vector<std::string>& row = rows[static_cast<std::size_t>(i)];
    ASSERT_EQ(row.size(), kHeader.size());
    EXPECT_EQ(row[0], std::to_string(19 + i));
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(numberOf(row[static_cast<std::size_t>(k)]), table.P[i][k].value());
      EXPECT_EQ(numberOf(row[static_cast<std::size_t>(3 + k)]), table.M[i][k].value());
      // A realization ends by its stopping rule: all six measures below 0.1.
      EXPECT_LT(numberOf(row[static_cast<std::size_t>(6 + k)]), 0.1);
      EXPECT_LT(numberOf(row[static_cast<std::size_t>(9 + k)]), 0.1);
      const long arrivals = std::stol(row[static_cast<std::size_t>(12 + k)]);
      const long refusals = std::stol(row[static_cast<std::size_t>(15 + k)]);
      EXPECT_GT(refusals, 0) << "relErrP is 10 until a source is refused";
      EXPECT_LE(refusals, arrivals);
    }
    EXPECT_GT(std::stoull(row[19]), 0u);
    EXPECT_GT(numberOf(row[20]), 0);
    EXPECT_EQ(row[21], "converged");
  }
  for (const char* chart : {"chart-P1.png", "chart-P2.png", "chart-P3.png", "chart-M1.png", "chart-M2.png",
                            "chart-M3.png"}) {
    const std::vector<std::uint8_t> png = fileBytes(std::string("batch/") + chart);
    ASSERT_GT(png.size(), 8u) << chart;
    EXPECT_EQ(png[1], 'P') << chart;
  }
  EXPECT_EQ(program.resultsTable.count, 11) << "the batch left the program's data as a sweep leaves it";
}

// Device rates of 200 and 380 are so fast that no request is refused in
// 20000 events: relErrP stays 10 and the stopping rule is never met.
TEST_F(BatchRunTest, MaxEventsEndsARealizationThatCannotConvergeAndTheSweepGoesOn) {
  ASSERT_EQ(batch({"--clock", "12:34:56.78", "--from", "20", "--to", "380", "--step", "180", "--max-events",
                   "20000", "--out", "capped"}),
            0);
  const auto rows = csvRows("capped/results.csv");
  ASSERT_EQ(rows.size(), 1u + 3);
  EXPECT_EQ(rows[1][0], "20");
  EXPECT_EQ(rows[1][21], "converged");
  EXPECT_LT(std::stoull(rows[1][19]), 20000u);
  for (std::size_t i : {2u, 3u}) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(rows[i][21], "capped");
    EXPECT_EQ(rows[i][19], "20000");
    EXPECT_EQ(rows[i][7], "10") << "no refusal of source 1";
  }
  EXPECT_EQ(rows[3][0], "380");
  // Recorded like the others: logged, saved.
  EXPECT_EQ(logLines("capped/fileout.dat"), 18);
  ResultsTable table{};
  ASSERT_EQ(loadResultsFrom("capped/laststat.rez", table), LoadProblem::none);
  EXPECT_EQ(table.count, 3);
}

// The stored 20 + 0.02, less 0.02, falls just below 20: the sweep the
// parameter screen gives runs twice, and so does the command line's.
TEST_F(BatchRunTest, TheCommandLineSweepIsTheSweepOfTheStoredParameters) {
  ASSERT_EQ(batch({"--clock", "12:34:56.78", "--from", "20", "--to", "20", "--step", "0.02", "--out", "."}), 0);
  const auto rows = csvRows("results.csv");
  ASSERT_EQ(rows.size(), 1u + 2);
  EXPECT_EQ(rows[1][0], "20");
  EXPECT_EQ(numberOf(rows[2][0]), Real(20 + Extended{Real(0.02L)}).value());
}

// The watch itself: progress every 2^16 events, the cap ending the loop at
// the same count, the realization then closed and logged as usual.
TEST_F(BatchRunTest, RealizationWatchCallsProgressAndCapsTheEvents) {
  struct Calls {
    std::vector<std::uint64_t> events;
  } calls;
  const auto progress = [](std::uint64_t events, const SimState&, void* context) {
    static_cast<Calls*>(context)->events.push_back(events);
  };
  static SimState state;  // program-level in size
  state = SimState{};
  setSourceRates(100, 101, 92, state);
  state.display.awaitStart = 0;
  resetStatistics(state);
  backend.setDefaultKey(kKeyEnter);  // the closing prompt
  screen().discardDrawing = true;
  realizationWatch = RealizationWatch{3 * kWatchProgressEvents, progress, &calls, 0, false};
  bool abortFlag = false;
  bool last = false;
  runRealization(abortFlag, 200, last, state);
  const RealizationWatch after = realizationWatch;
  realizationWatch = RealizationWatch{};
  screen().discardDrawing = false;

  EXPECT_EQ(calls.events, (std::vector<std::uint64_t>{65536, 131072, 196608}));
  EXPECT_EQ(after.events, 196608u);
  EXPECT_TRUE(after.capped);
  EXPECT_EQ(backend.pollCount(), 196608u) << "one keyboard poll per event, none after the cap";
  EXPECT_FALSE(abortFlag);
  EXPECT_EQ(logLines("fileout.dat"), 6);

  // Without a cap the same realization would go on; with one far away it
  // ends by its rule and is not marked.
  realizationWatch = RealizationWatch{1000000, nullptr, nullptr, 0, false};
  resetStatistics(state);
  runRealization(abortFlag, 20, last, state);
  EXPECT_FALSE(realizationWatch.capped);
  EXPECT_LT(realizationWatch.events, 1000000u);
  realizationWatch = RealizationWatch{};
}

// ---- --show --------------------------------------------------------------------

TEST_F(BatchRunTest, ShowGivesTheCsvAndChartsOfTheRunThatSavedTheFile) {
  ASSERT_EQ(batch({"--clock", "01:02:03.04", "--from", "20", "--to", "24", "--step", "2", "--out", "run"}), 0);
  ASSERT_EQ(batch({"--show", "run/laststat.rez", "--out", "shown"}), 0);
  EXPECT_FALSE(fs::exists("shown/laststat.rez")) << "nothing is run";
  EXPECT_FALSE(fs::exists("shown/fileout.dat"));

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

// ---- The CSV's numbers ----------------------------------------------------------

TEST(StoredRealTextTest, ShortestTextThatReadsBackAsTheStoredValue) {
  const struct {
    Extended value;
    const char* text;
  } rows[] = {
      {0, "0"},
      {20, "20"},
      {29.5L, "29.5"},
      {0.1L, "0.1"},
      {0.04L, "0.04"},
      {-2.5L, "-2.5"},
      {1e-7L, "1e-7"},
      {0.000001L, "0.000001"},
      {123456789012L, "123456789012"},
      {1e21L, "1e21"},
      {10, "10"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(storedRealText(row.value), row.text);
  }
  // Values with all 40 bits in use: the text is short and reads back exactly.
  for (const Extended value : {1.0L / 3, 2.0L / 3 * 1e-5L, 0.691176470588289L, 88.64018663918L, 1e30L / 7}) {
    const Real stored = value;
    const std::string text = storedRealText(stored);
    SCOPED_TRACE(text);
    int errorPosition = 0;
    EXPECT_EQ(Real(parseReal(text, errorPosition)).value(), stored.value());
    EXPECT_EQ(errorPosition, 0);
    std::string digits;
    for (char c : text.substr(0, text.find('e'))) {
      if (c >= '0' && c <= '9' && !(c == '0' && digits.empty())) digits += c;
    }
    EXPECT_LE(digits.size(), 13u) << "13 significant digits tell any two stored reals apart";
  }
}

}  // namespace
