// The textbook realization in the program: its screen, plot pacing and
// closing as the program's own realization has them, Esc, the watch's cap,
// the seeding, a model it cannot run, and a whole sweep with the model
// chosen at program level.
#include "sim/textbook_realization.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/cp866.h"
#include "platform/keyboard.h"
#include "results/results_file.h"
#include "shell/program.h"
#include "shell/rate_sweep.h"
#include "sim/realization.h"
#include "support/scratch_directory.h"
#include "support/screen_test.h"

namespace {

constexpr std::uint64_t kHidden = UINT64_MAX;  // never seen by the loop's poll; ReadKey takes it

int lineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Default sources; the textbook defaults with a fixed seed and first-in
// first-out (last-in first-out at these device rates keeps M from ever
// getting an interval, as LifoUnderHeavyLoad shows); an empty log in a folder
// of its own; no start prompt.
class TextbookRealizationTest : public HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    state = SimState{};
    setSourceRates(100.0L, 101.0L, 92.0L, state);
    state.display.awaitStart = 0;
    resetStatistics(state);
    settings = defaultTextbookSettings();
    settings.seedGiven = true;
    settings.seed = 5;
    settings.order = QueueOrder::fifo;
    realizationWatch = RealizationWatch{};
    writeLog("");
  }
  void TearDown() override {
    realizationWatch = RealizationWatch{};
    HeadlessScreenTest::TearDown();
  }
  static void writeLog(const std::string& text) {
    std::FILE* f = std::fopen("fileout.dat", "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  void run(Real rate) { runTextbookRealization(abortFlag, rate, lastRealization, state, settings); }

  ScratchDirectory folder;
  SimState state;
  TextbookSettings settings;
  bool abortFlag = false;
  bool lastRealization = false;
};

// Runs to its rule at device rate 30, asks whether to go on (Enter), and logs
// six lines; P and M are in the state with precision measures below 0.1, and
// every fourth arrival of a source drew one point of its panel.
TEST_F(TextbookRealizationTest, ConvergesAsksAndLogsSixLines) {
  backend.pressKey(kKeyEnter, kHidden);
  run(30.0L);
  EXPECT_FALSE(abortFlag);
  EXPECT_FALSE(realizationWatch.capped);
  EXPECT_EQ(backend.keysLeft(), 0u);
  EXPECT_EQ(lineCount(ScratchDirectory::read("fileout.dat")), 6);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_LT(state.relErrP[k], 0.1L);
    EXPECT_LT(state.relErrM[k], 0.1L);
    EXPECT_GT(state.P[k], 0.3L);  // the device serves 30 of about 98 requests a second
    EXPECT_LT(state.P[k], 0.9L);
    EXPECT_GT(state.M[k], 0.0L);
    EXPECT_TRUE(realizationWatch.statsUpdated[k]);
    EXPECT_EQ(state.display.pointCount[k], state.arrivals[k] / 4);
    EXPECT_NEAR(static_cast<double>(state.P[k]), lastTextbookRealization.estimates[k].P, 1e-11);
    EXPECT_NEAR(static_cast<double>(state.relErrP[k]), lastTextbookRealization.estimates[k].relErrP, 1e-11);
    // The outcome's totals are the state's counts, and M is the time
    // integral of the source's waiting requests over its arrivals.
    const SourceTotals& totals = lastTextbookRealization.totals[k];
    EXPECT_EQ(totals.arrivals, state.arrivals[k]);
    EXPECT_EQ(totals.refusals, state.refusals[k]);
    EXPECT_NEAR(totals.waiting / static_cast<double>(totals.arrivals), static_cast<double>(state.M[k]),
                1e-9 * static_cast<double>(state.M[k]));
  }
  EXPECT_GT(state.modelTime, 0.0L);
  // Four places hold at most four waiting requests at any moment.
  double waiting = 0;
  for (int k = 1; k <= 3; ++k) waiting += lastTextbookRealization.totals[k].waiting;
  EXPECT_LE(waiting, 4 * static_cast<double>(state.modelTime));
  // Every arrival is an event, and so is every service end of an accepted one.
  std::uint64_t arrived = 0, accepted = 0;
  for (int k = 1; k <= 3; ++k) arrived += state.arrivals[k], accepted += state.arrivals[k] - state.refusals[k];
  EXPECT_GE(realizationWatch.events, arrived);
  EXPECT_LE(realizationWatch.events, arrived + accepted);
  // The closing prompt of the program's own realization, in the top band.
  EXPECT_TRUE(textPixelsMatch(175, 3, toCp866("Одна реализация завершена. Продолжать ?"), 15));
}

// At device rate 30 the lifo buffer never empties within the run, so M's
// measure stays 10 and only the cap ends the realization; P is as precise
// as with fifo, and the same (the order does not change who is refused).
TEST_F(TextbookRealizationTest, LifoUnderHeavyLoadGivesMNoInterval) {
  realizationWatch.maxEvents = 400'000;
  for (QueueOrder order : {QueueOrder::lifo, QueueOrder::fifo}) {
    settings.order = order;
    backend.pressKey(kKeyEnter, kHidden);
    run(30.0L);
    SCOPED_TRACE(order == QueueOrder::lifo ? "lifo" : "fifo");
    EXPECT_EQ(realizationWatch.capped, order == QueueOrder::lifo);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_LT(state.relErrP[k], 0.1L);
      EXPECT_NEAR(static_cast<double>(state.P[k]), 0.69, 0.02);
      if (order == QueueOrder::lifo) {
        EXPECT_EQ(state.relErrM[k], 10.0L);
      }
    }
  }
}

TEST_F(TextbookRealizationTest, EscStopsWithoutLogging) {
  settings.precision = 1e-9;  // never met
  for (int k = 1; k <= 3; ++k) state.relErrP[k] = 0.05L;  // as a previous realization may leave them
  backend.pressKey(kKeyEsc, 5000);
  run(30.0L);
  EXPECT_TRUE(abortFlag);
  EXPECT_EQ(realizationWatch.events, 5000u);  // one poll per event
  // Stopped before 20 batches were complete: no interval yet, whatever the
  // state held before.
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(state.relErrP[k], 10.0L);
  EXPECT_EQ(ScratchDirectory::read("fileout.dat"), "");
  EXPECT_EQ(backend.tones(), (std::vector<Tone>{{500, 2000}}));
}

// The settings' own cap ends a realization as the watch's does; the smaller
// of the two counts.
TEST_F(TextbookRealizationTest, TheSettingsCapAndTheWatchsSmallerOneCounts) {
  settings.precision = 1e-9;
  for (const auto& [own, watched, events] : {std::tuple{7000u, 0u, 7000u}, {7000u, 9000u, 7000u}, {9000u, 7000u, 7000u}}) {
    settings.maxEvents = own;
    realizationWatch.maxEvents = watched;
    backend.pressKey(kKeyEnter, kHidden);
    run(30.0L);
    EXPECT_TRUE(realizationWatch.capped);
    EXPECT_EQ(realizationWatch.events, events);
  }
}

TEST_F(TextbookRealizationTest, TheWatchCapsTheEventsAndCallsProgress) {
  settings.precision = 1e-9;
  static std::uint64_t lastCall;
  lastCall = 0;
  realizationWatch.maxEvents = 3 * kWatchProgressEvents + 5;
  realizationWatch.progress = [](std::uint64_t events, const SimState&, void*) { lastCall = events; };
  backend.pressKey(kKeyEnter, kHidden);
  run(30.0L);
  EXPECT_TRUE(realizationWatch.capped);
  EXPECT_EQ(realizationWatch.events, 3 * kWatchProgressEvents + 5);
  EXPECT_EQ(lastCall, 3 * kWatchProgressEvents);
  EXPECT_FALSE(abortFlag);  // a capped realization closes as a converged one
  EXPECT_EQ(lineCount(ScratchDirectory::read("fileout.dat")), 6);
}

// A given seed repeats a realization exactly; another seed or another device
// rate draws other numbers; without a seed the time of day decides.
TEST_F(TextbookRealizationTest, SeedsRepeatRealizations) {
  const auto pOf = [&](bool given, std::uint64_t seed, Real rate) {
    settings.seedGiven = given;
    settings.seed = seed;
    resetStatistics(state);
    backend.pressKey(kKeyEnter, kHidden);
    run(rate);
    return state.P[1].value();
  };
  const double first = pOf(true, 5, 30.0L);
  EXPECT_EQ(pOf(true, 5, 30.0L), first);
  EXPECT_NE(pOf(true, 6, 30.0L), first);
  EXPECT_NE(realizationSeed(5, 30.0L), realizationSeed(5, 31.0L));
  backend.setTimeOfDay({1, 2, 3, 4});
  const double clocked = pOf(false, 0, 30.0L);
  EXPECT_EQ(pOf(false, 0, 30.0L), clocked);
  backend.setTimeOfDay({1, 2, 3, 5});
  EXPECT_NE(pOf(false, 0, 30.0L), clocked);
}

TEST_F(TextbookRealizationTest, AModelItCannotRunEndsAsStopped) {
  const struct {
    const char* what;
    int shape, capacity;
    double precision;
    Real rate;
  } rows[] = {{"no phases", 0, 4, 0.1, 30.0L},
              {"no places", 3, 0, 0.1, 30.0L},
              {"no precision", 3, 4, 0.0, 30.0L},
              {"device rate 0", 3, 4, 0.1, 0.0L}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    settings.shape = row.shape;
    settings.capacity = row.capacity;
    settings.precision = row.precision;
    abortFlag = false;
    run(row.rate);
    EXPECT_TRUE(abortFlag);
    EXPECT_EQ(realizationWatch.events, 0u);
  }
  EXPECT_EQ(ScratchDirectory::read("fileout.dat"), "");
}

// Menu item 2 with the textbook model chosen: Enter at the start prompt, every
// closing prompt answered, each step's P from its realization, the sweep saved.
TEST_F(TextbookRealizationTest, TheSweepRunsTheChosenModel) {
  program = ProgramData{};
  setModelParams(100, 101, 92, 20, 5, 30, program.modelParams);
  program.sweepModel = SweepModel::textbook;
  program.textbook = settings;
  backend.pressKey(kKeyEnter);
  for (int i = 0; i < 3; ++i) backend.pressKey(kKeyEnter, kHidden);
  runRateSweep();
  EXPECT_FALSE(program.abortFlag);
  ASSERT_EQ(program.resultsTable.count, 3);
  EXPECT_EQ(lineCount(ScratchDirectory::read("fileout.dat")), 18);
  ASSERT_TRUE(ScratchDirectory::exists("laststat.rez"));
  ResultsTable saved{};
  ASSERT_EQ(loadResults(saved), LoadProblem::none);
  for (int step = 1; step <= 3; ++step) {
    EXPECT_EQ(saved.rate[step].value(), 20.0 + 5 * (step - 1));
    // Refusals fall as the device gets faster; the textbook model refuses
    // far more than the program's own (about 1% there at these rates).
    EXPECT_GT(saved.P[step][1], 0.3L);
    if (step > 1) {
      EXPECT_LT(saved.P[step][1], saved.P[step - 1][1]);
    }
  }
  EXPECT_EQ(saved.P[3][2].value(), program.simState.P[2].value());
  program = ProgramData{};
}

}  // namespace
