// The rate sweep: its device rates and last-realization flags from the two
// rate tests on the stored values, the refusal of parameters it cannot run,
// and whole sweeps through the engine with the user going on, stopping
// with Esc, or declining at the last prompt.
#include "shell/rate_sweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/keyboard.h"
#include "results/results_file.h"
#include "support/scratch_directory.h"
#include "shell/program.h"
#include "shell/sweep_check.h"
#include "support/screen_test.h"

namespace {

// Tests the sweep at three levels: planRateSweep for the rates and last flags, checkRateSweep for
// the refusals, and runRateSweep for whole runs on the headless backend. The first two get their
// parameters from paramsOf, while runRateSweep works on the global program, which the fixture
// fills afresh before each test. All keys of a run must be queued before it starts. Its effects
// are then read from program, from the backend's tones and remaining keys, and from laststat.rez,
// which is compared with an earlier save where nothing may be written.
constexpr std::uint64_t kNever = UINT64_MAX;  // hidden from the event loop's poll; ReadKey still takes it

ModelParams paramsOf(Extended from, Extended to, Extended step, Extended r1 = 100, Extended r2 = 101,
                     Extended r3 = 92) {
  ModelParams params{};
  // The order changes here: paramsOf takes from, to, step, but setModelParams wants from, step,
  // to.
  setModelParams(r1, r2, r3, from, step, to, params);
  return params;
}

// Gives the value a number has after being kept as a Real. A fraction such as 0.7 has no exact
// binary form, so an expected value must go through the same rounding before it can be compared
// for equality.
double stored(Extended x) { return Real(x).value(); }

TEST(SweepPlanTest, RatesAndLastFlagsFollowTheStoredValues) {
  // Both operands are rounded to Real first, then added in Extended, and the sum is rounded again;
  // adding the plain literals could give a different last bit.
  const double sum074 = stored(Extended{Real(0.7L)} + Extended{Real(0.04L)});  // 0.7 + 0.04 as stored
  // A realization is last once its rate has reached rateTo, not when the next would pass it: from
  // 20 by 3 the rate 29 is still below 30, so a fifth realization runs at 32 and carries the flag.
  const struct {
    const char* what;
    ModelParams params;
    int realizations;
    std::vector<double> rates;   // of the first realizations
    // Read with the same index as rates, so it needs as many entries. Both may be shorter than
    // realizations; the row of 20 lists three.
    std::vector<bool> last;
  } rows[] = {
      {"defaults", paramsOf(20, 30, 1), 11,
       {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30},
       {false, false, false, false, false, false, false, false, false, false, true}},
      {"step 3 passes rateTo", paramsOf(20, 30, 3), 5, {20, 23, 26, 29, 32}, {false, false, false, false, true}},
      {"rateFrom above rateTo", paramsOf(30, 20, 1), 1, {30}, {true}},
      {"rateFrom equal to rateTo", paramsOf(25, 25, 1), 1, {25}, {true}},
      {"0.7 to 0.7 by 0.04: the two tests disagree once", paramsOf(0.7L, 0.7L, 0.04L), 2,
       {stored(0.7L), sum074}, {true, true}},
      {"20 to 20 by 0.02 as well", paramsOf(20, 20, 0.02L), 2, {20, stored(20 + Extended{Real(0.02L)})},
       {true, true}},
      {"20 to 29.5 by 0.5 fills the table", paramsOf(20, 29.5L, 0.5L), 20, {20, 20.5, 21}, {false, false, false}},
      {"20 to 30 by 0.5 needs 21", paramsOf(20, 30, 0.5L), 21, {20, 20.5}, {false, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SweepPlan plan;
    planRateSweep(row.params, plan);
    EXPECT_EQ(plan.realizations, row.realizations);
    for (std::size_t i = 0; i < row.rates.size(); ++i) {
      // The plan counts from 1, the row's vectors from 0.
      EXPECT_EQ(plan.rate[static_cast<int>(i) + 1].value(), row.rates[i]) << "realization " << i + 1;
      EXPECT_EQ(plan.last[static_cast<int>(i) + 1], row.last[i]) << "realization " << i + 1;
    }
  }
  // The row above checks just the start of the full table, so its end is checked here: 20 + 19 *
  // 0.5 = 29.5 is entry 20 and the last, while entry 19, at 29, is not.
  SweepPlan plan;
  planRateSweep(paramsOf(20, 29.5L, 0.5L), plan);
  EXPECT_EQ(plan.rate[20].value(), 29.5);
  EXPECT_TRUE(plan.last[20]);
  EXPECT_FALSE(plan.last[19]);
}

TEST(SweepCheckTest, RefusesRatesOfZeroAndMoreThanTwentyRealizations) {
  // The limit is on realizations, not steps: 20 to 29.5 by 0.5 is 19 steps and 20 realizations,
  // which is allowed, and going on to 30 makes 21. A zero step matters just when the rate still
  // has to climb to rateTo.
  const struct {
    const char* what;
    ModelParams params;
    SweepProblem problem;
    int source;
  } rows[] = {
      {"defaults", paramsOf(20, 30, 1), SweepProblem::none, 0},
      {"source 1 at 0", paramsOf(20, 30, 1, 0), SweepProblem::sourceRateZero, 1},
      {"source 3 at 0", paramsOf(20, 30, 1, 100, 101, 0), SweepProblem::sourceRateZero, 3},
      {"rateFrom 0", paramsOf(0, 30, 1), SweepProblem::rateFromZero, 0},
      {"step 0 below rateTo never ends", paramsOf(20, 30, 0), SweepProblem::rateStepZero, 0},
      {"step 0 at rateTo runs once", paramsOf(30, 30, 0), SweepProblem::none, 0},
      {"step 0 above rateTo runs once", paramsOf(40, 30, 0), SweepProblem::none, 0},
      {"20 realizations", paramsOf(20, 29.5L, 0.5L), SweepProblem::none, 0},
      {"21 realizations", paramsOf(20, 30, 0.5L), SweepProblem::tooManySteps, 0},
      {"a step too small to move the stored rate", paramsOf(1e7L, 2e7L, 1e-6L), SweepProblem::tooManySteps, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SweepCheck check;
    checkRateSweep(row.params, check);
    EXPECT_EQ(check.problem, row.problem);
    // The source number has a meaning for this problem alone, so the zeros in the other rows are
    // not compared.
    if (row.problem == SweepProblem::sourceRateZero) {
      EXPECT_EQ(check.source, row.source);
    }
  }
  SweepCheck check;
  checkRateSweep(paramsOf(20, 30, 0.5L), check);
  // A count within the limit is exact, as the refusal screen shows it. The range below would take
  // about 100,000 realizations, and there the count need only exceed the limit.
  EXPECT_EQ(check.realizations, 21);
  checkRateSweep(paramsOf(20, 30, 0.0001L), check);
  EXPECT_GT(check.realizations, kPlanCountLimit);
}

// The program-level data at the start-up defaults, in a working directory of
// its own holding an earlier saved sweep and an empty event log.
class RateSweepTest : public HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    // Must come before setModelParams, as it zeroes the parameters along with everything else.
    program = ProgramData{};
    setModelParams(100, 101, 92, 20, 1, 30, program.modelParams);
    // Four realizations with a first rate of 55 match no sweep run in these tests, so an
    // overwritten file cannot be mistaken for the earlier one.
    ResultsTable earlier{};
    earlier.count = 4;
    earlier.rate[1] = 55;
    saveResults(earlier);
    earlierFile = fileBytes("laststat.rez");
    writeFileBytes("fileout.dat", {});
  }

  // Keeps the default source rates and changes the device range only; call it before runRateSweep.
  void setRange(Extended from, Extended to, Extended step) {
    setModelParams(100, 101, 92, from, step, to, program.modelParams);
  }
  // Enter at the start prompt, then one answer per closing prompt, hidden
  // from the event loop so that each realization runs to its stopping rule.
  void answerPrompts(const std::vector<std::uint8_t>& answers) {
    backend.pressKey(kKeyEnter);
    for (std::uint8_t code : answers) backend.pressKey(code, kNever);
  }
  // Counts the tones of this pitch that last exactly 2000 ms. In these tests 1000 Hz goes with a
  // realization flagged last and 500 Hz with a sweep ended early.
  int tonesOf(unsigned hz) const {
    int n = 0;
    for (const Tone& tone : backend.tones()) n += tone.frequencyHz == hz && tone.milliseconds == 2000;
    return n;
  }

  // A member, so the directory exists before SetUp writes its files and lasts until the test body
  // has read them.
  ScratchDirectory dir;
  std::vector<std::uint8_t> earlierFile;
};

TEST_F(RateSweepTest, DefaultSweepRunsElevenRealizationsAndSavesThem) {
  // The round brackets matter: they make eleven copies of Enter, where braces would make a list of
  // two codes.
  answerPrompts(std::vector<std::uint8_t>(11, kKeyEnter));
  runRateSweep();
  EXPECT_EQ(backend.keysLeft(), 0u) << "one closing prompt per realization";
  EXPECT_FALSE(program.abortFlag);
  EXPECT_EQ(tonesOf(1000), 1) << "only the realization at 30 is flagged last";
  EXPECT_EQ(tonesOf(500), 0);

  ResultsTable saved{};
  ASSERT_EQ(loadResults(saved), LoadProblem::none);
  EXPECT_EQ(saved.count, 11);
  for (int i = 1; i <= 11; ++i) {
    EXPECT_EQ(saved.rate[i].value(), 19 + i);
    EXPECT_EQ(saved.stepX[i], 55 + 50 * (i - 1));
    EXPECT_EQ(saved.P[i][2].value(), program.resultsTable.P[i][2].value());
  }
  // simState keeps just the latest realization, so only row 11 can be compared with it.
  EXPECT_EQ(saved.P[11][1].value(), program.simState.P[1].value());
  EXPECT_EQ(saved.M[11][3].value(), program.simState.M[3].value());
  EXPECT_EQ(saved.pScale, 400);
}

// As 0.7 by 0.04 in the plan above (whose realizations would hardly ever
// see a completion of the slow device): the stored 20 + 0.02, less 0.02,
// falls just below 20.
TEST_F(RateSweepTest, RoundingRunsTwoLastRealizationsWhenTheTestsDisagree) {
  setRange(20, 20, 0.02L);
  // One answer for each realization; with a single one the second closing prompt would find the
  // script empty.
  answerPrompts({kKeyEnter, kKeyEnter});
  runRateSweep();
  EXPECT_EQ(backend.keysLeft(), 0u);
  EXPECT_EQ(tonesOf(1000), 2) << "both realizations are flagged last";
  ResultsTable saved{};
  ASSERT_EQ(loadResults(saved), LoadProblem::none);
  EXPECT_EQ(saved.count, 2);
  EXPECT_EQ(saved.rate[1].value(), 20);
  EXPECT_EQ(saved.rate[2].value(), stored(20 + Extended{Real(0.02L)}));
  // With two realizations the second stands at 560; the eleven of the default sweep go by 50 and
  // end at 555.
  EXPECT_EQ(saved.stepX[2], 560);
}

TEST_F(RateSweepTest, EscDuringTheThirdRealizationRecordsItAndSavesNothing) {
  answerPrompts({kKeyEnter, kKeyEnter});
  // Pressed without kNever, so a poll can take it, but it is queued behind the two hidden answers
  // and cannot stop realizations 1 and 2.
  backend.pressKey(kKeyEsc);  // seen at the first poll of realization 3
  runRateSweep();
  EXPECT_EQ(backend.keysLeft(), 0u);
  EXPECT_TRUE(program.abortFlag);
  // The interrupted realization still gets its row in memory, at 20 + 2 = 22; only the file is
  // left alone.
  EXPECT_EQ(program.resultsTable.count, 3);
  EXPECT_EQ(program.resultsTable.rate[3].value(), 22);
  EXPECT_EQ(program.resultsTable.P[3][1].value(), program.simState.P[1].value());
  EXPECT_EQ(tonesOf(500), 1) << "the early-exit tone";
  EXPECT_EQ(fileBytes("laststat.rez"), earlierFile);
}

TEST_F(RateSweepTest, DecliningAtTheLastPromptSavesNothing) {
  setRange(20, 20, 1);
  answerPrompts({'N'});
  runRateSweep();
  EXPECT_EQ(backend.keysLeft(), 0u);
  // Declining sets the same flag as Esc, even though the only realization ran to its end.
  EXPECT_TRUE(program.abortFlag);
  EXPECT_EQ(program.resultsTable.count, 1);
  EXPECT_EQ(tonesOf(1000), 1);
  EXPECT_EQ(tonesOf(500), 1);
  EXPECT_EQ(fileBytes("laststat.rez"), earlierFile);
}

TEST_F(RateSweepTest, RefusedParametersShowWhatIsWrongAndWaitForOneKey) {
  const struct {
    const char* what;
    Extended r2, from, to, step;
    const char* headline;
  } rows[] = {
      {"source 2 at 0", 0, 20, 30, 1, "Моделирование невозможно: Лямбда 2 должна быть больше 0."},
      {"rateFrom 0", 101, 0, 30, 1, "Моделирование невозможно: Лямбда прибора1 должна быть больше 0."},
      {"step 0", 101, 20, 30, 0, "Моделирование невозможно: Шаг Лямбды равен 0."},
      {"21 realizations", 101, 20, 30, 0.5L, "Моделирование невозможно: число реализаций 21 больше 20."},
      {"beyond counting", 101, 20, 30, 0.0001L, "Моделирование невозможно: число реализаций больше 1000."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Clears the previous row's drawing, so that a headline can match only if this run drew it.
    resetScreen();
    setModelParams(100, row.r2, 92, row.from, row.step, row.to, program.modelParams);
    // No refused run would produce a count of 9, so a table that was reset or refilled is noticed.
    program.resultsTable.count = 9;
    ModelParams before = program.modelParams;
    // One arrow key is two codes; the refusal screen reads a single code, so the scan code stays
    // behind.
    backend.pressKeys({kKeyExtended, kScanDown});
    runRateSweep();
    EXPECT_EQ(backend.keysLeft(), 1u) << "one key code read";
    // Takes out the code left over; otherwise the next row would start with three codes and end
    // with two.
    backend.readKey();

    const std::string headline = toCp866(row.headline);
    // Centred on a 640-pixel line with 8 pixels to a character. The size is taken after the
    // conversion to CP866, where each character is one byte: the 45 characters of the zero-step
    // headline start at (640 - 360) / 2 = 140.
    EXPECT_TRUE(textPixelsMatch((640 - 8 * static_cast<int>(headline.size())) / 2, 200, headline, 4));
    EXPECT_EQ(backend.pollCount(), 0u) << "no realization ran";
    EXPECT_TRUE(backend.tones().empty());
    EXPECT_EQ(program.resultsTable.count, 9) << "the table is left as it was";
    for (int row6 = 1; row6 <= kParameterRows; ++row6) {
      EXPECT_EQ(parameterOfRow(row6, program.modelParams).value(),
                parameterOfRow(row6, before).value())
          << "the parameters are kept: row " << row6;
    }
    EXPECT_EQ(fileBytes("laststat.rez"), earlierFile);
  }
}

}  // namespace
