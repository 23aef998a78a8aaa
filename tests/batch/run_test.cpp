// The batch sweep: the very bytes the program writes for the same time of
// day, the event cap that ends a realization that cannot converge and lets
// the sweep go on, the sweep of the stored parameters, and the realization
// watch the cap and the progress go through.
#include "batch/run.h"

#include <nlohmann/json.hpp>

#include "platform/cp866.h"
#include "platform/keyboard.h"
#include "results/results_file.h"
#include "shell/program.h"
#include "batch/batch_fixture.h"

namespace {

using namespace batch_test;
using Json = nlohmann::json;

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
    EXPECT_EQ(row[22], "") << "every source recomputed";
  }
  for (const char* chart : {"chart-P1.png", "chart-P2.png", "chart-P3.png", "chart-M1.png", "chart-M2.png",
                            "chart-M3.png"}) {
    const std::vector<std::uint8_t> png = fileBytes(std::string("batch/") + chart);
    ASSERT_GT(png.size(), 8u) << chart;
    EXPECT_EQ(png[1], 'P') << chart;
  }
  EXPECT_EQ(program.resultsTable.count, 11) << "the batch left the program's data as a sweep leaves it";

  // run.json: how it was made, a line per realization.
  const Json run = Json::parse(ScratchDirectory::read("batch/run.json"));
  EXPECT_EQ(run["clock"], "fixed");
  EXPECT_EQ(run["maxEvents"], kDefaultMaxEvents);
  ASSERT_EQ(run["realizations"].size(), 11u);
  for (int i = 1; i <= 11; ++i) {
    const Json& r = run["realizations"][static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(r["rate"], 19 + i);
    EXPECT_EQ(r["seededFrom"], "12:34:56.78");
    EXPECT_EQ(r["events"], std::stoull(rows[static_cast<std::size_t>(i)][19]));
    EXPECT_EQ(r["end"], "converged");
  }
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
  const Json run = Json::parse(ScratchDirectory::read("capped/run.json"));
  EXPECT_EQ(run["maxEvents"], 20000);
  EXPECT_EQ(run["realizations"][1]["end"], "capped");
}

// One event per realization: its first event, a completion, recomputes one
// source; the other two keep the previous realization's values (0 in the
// first), which the CSV leaves empty and names instead of showing as good.
TEST_F(BatchRunTest, ACappedRealizationsStaleValuesAreLeftEmptyAndNamed) {
  ASSERT_EQ(batch({"--clock", "12:34:56.78", "--from", "20", "--to", "22", "--max-events", "1", "--out", "."}), 0);
  const auto rows = csvRows("results.csv");
  ASSERT_EQ(rows.size(), 1u + 3);
  for (std::size_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), kHeader.size());
    EXPECT_EQ(row[21], "capped");
    EXPECT_EQ(row[19], "1");
    std::string stale;
    int fresh = 0;
    for (std::size_t k = 1; k <= 3; ++k) {
      const std::string n = std::to_string(k);
      const std::size_t columns[4] = {k, 3 + k, 6 + k, 9 + k};  // P, M, relErrP, relErrM
      if (row[k].empty()) {
        for (const std::size_t c : columns) EXPECT_EQ(row[c], "") << kHeader[c];
        stale += (stale.empty() ? "" : " ") + ("P" + n + " M" + n + " relErrP" + n + " relErrM" + n);
      } else {
        ++fresh;
        // One arrival, served at once: P = 0, M = 0, and no measure yet.
        EXPECT_EQ(row[k], "0");
        EXPECT_EQ(row[3 + k], "0");
        EXPECT_EQ(row[6 + k], "10");
        EXPECT_EQ(row[9 + k], "10");
      }
    }
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(row[22], stale);
  }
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
  realizationWatch = RealizationWatch{3 * kWatchProgressEvents, progress, &calls, 0, false, {}};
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
  realizationWatch = RealizationWatch{1000000, nullptr, nullptr, 0, false, {}};
  resetStatistics(state);
  runRealization(abortFlag, 20, last, state);
  EXPECT_FALSE(realizationWatch.capped);
  EXPECT_LT(realizationWatch.events, 1000000u);
  realizationWatch = RealizationWatch{};
}

// Rates near the largest stored real run, and their text in the CSV is
// found without overflow, in the sweep and from the saved file.
TEST_F(BatchRunTest, RatesNearTheLargestRealRunAndAreWrittenOut) {
  ASSERT_EQ(batch({"--clock", "12:34:56.78", "--from", "1.5e38", "--to", "1.5e38", "--max-events", "1", "--out",
                   "run"}),
            0);
  EXPECT_EQ(csvRows("run/results.csv").at(1).at(0), "1.5e38");
  ASSERT_EQ(batch({"--show", "run/laststat.rez", "--out", "shown"}), 0);
  EXPECT_EQ(csvRows("shown/results.csv").at(1).at(0), "1.5e38");
}

}  // namespace
