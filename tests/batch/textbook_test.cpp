// smo-batch with the textbook model: its options and their refusals, the
// sweep with the exact values beside the simulated ones, the exact values
// alone, and what run.json records of the model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

#include "batch/batch_fixture.h"
#include "batch/exact_values.h"
#include "batch/export/png.h"
#include "sim/textbook_realization.h"
#include "theory/exact_solution.h"

namespace {

using namespace batch_test;

TEST(BatchTextbookOptionsTest, TheTextbookModelsOptionsAndDefaults) {
  const BatchRequest plain = parsed({});
  EXPECT_EQ(plain.options.model, SweepModel::program) << "the program's own model by default";

  const BatchRequest defaults = parsed({"--model", "textbook"});
  ASSERT_EQ(defaults.command, BatchCommand::runSweep) << defaults.text;
  const TextbookSettings& d = defaults.options.textbook;
  EXPECT_EQ(defaults.options.model, SweepModel::textbook);
  EXPECT_EQ(d.shape, 3);
  EXPECT_EQ(d.capacity, 4);
  EXPECT_EQ(d.order, QueueOrder::lifo);
  EXPECT_EQ(d.precision, 0.1);
  EXPECT_FALSE(d.seedGiven);
  EXPECT_EQ(d.maxEvents, 0u) << "--max-events is the cap";
  EXPECT_FALSE(defaults.options.exact);

  const BatchRequest given = parsed({"--model", "textbook", "--shape", "1", "--capacity", "7", "--order", "fifo",
                                     "--precision", "0.02", "--seed", "18446744073709551615", "--exact"});
  ASSERT_EQ(given.command, BatchCommand::runSweep) << given.text;
  const TextbookSettings& g = given.options.textbook;
  EXPECT_EQ(g.shape, 1);
  EXPECT_EQ(g.capacity, 7);
  EXPECT_EQ(g.order, QueueOrder::fifo);
  EXPECT_EQ(g.precision, 0.02);
  EXPECT_TRUE(g.seedGiven);
  EXPECT_EQ(g.seed, UINT64_MAX);
  EXPECT_TRUE(given.options.exact);
  EXPECT_TRUE(parsed({"--model", "textbook", "--exact-only"}).options.exactOnly);
}

TEST(BatchTextbookOptionsTest, BadOrMisplacedTextbookOptionsAreRefusedInOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{"--seed", "1"}, "--seed is for the textbook model only"},
      {{"--model", "program", "--shape", "3"}, "--shape is for the textbook model only"},
      {{"--capacity", "4"}, "--capacity is for the textbook model only"},
      {{"--order", "fifo"}, "--order is for the textbook model only"},
      {{"--precision", "0.1"}, "--precision is for the textbook model only"},
      {{"--exact"}, "--exact is for the textbook model only"},
      {{"--exact-only"}, "--exact-only is for the textbook model only"},
      {{"--model", "book"}, "--model: \"book\" is not a model"},
      {{"--model", "textbook", "--shape", "0"}, "--shape: \"0\" is not a whole number from 1 to 1000"},
      {{"--model", "textbook", "--capacity", "65"}, "--capacity: \"65\" is not a whole number from 1 to 64"},
      {{"--model", "textbook", "--order", "random"}, "--order: \"random\" is not an order"},
      {{"--model", "textbook", "--precision", "0"}, "--precision: \"0\" must lie above 0 and at most 1"},
      {{"--model", "textbook", "--precision", "1.5"}, "--precision: \"1.5\" must lie above 0 and at most 1"},
      {{"--model", "textbook", "--seed", "-1"}, "--seed: \"-1\" is not a whole number"},
      {{"--model", "textbook", "--exact", "--exact-only"}, "--exact and --exact-only cannot go together"},
      {{"--show", "laststat.rez", "--exact"}, "--show runs no sweep, so --exact cannot go with it"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.says);
    const BatchRequest request = parsed(row.args);
    EXPECT_EQ(request.command, BatchCommand::refuse);
    EXPECT_NE(request.text.find(row.says), std::string::npos) << request.text;
    EXPECT_EQ(request.text.find('\n'), std::string::npos) << "one line";
  }
}

class BatchTextbookRunTest : public BatchRunTest {
 protected:
  // The exact solution at a device rate, the default sources and `order`.
  static ExactSolution exactAt(double rate, QueueOrder order) {
    TextbookModel model = defaultTextbookModel(rate);
    model.order = order;
    ExactSolution solution;
    solveTextbookModel(model, solution);
    EXPECT_TRUE(solution.solved) << solution.reason;
    return solution;
  }
  static nlohmann::json runJson() {
    std::ifstream in("out/run.json");
    return nlohmann::json::parse(in);
  }
};

// The textbook model's header with --exact: the exact values, then which
// values have no interval and the bounds of P with no refusal.
std::vector<std::string> withExactColumns(std::vector<std::string> header) {
  for (const char* name : {"P1exact", "P2exact", "P3exact", "M1exact", "M2exact", "M3exact", "noInterval", "P1bound",
                           "P2bound", "P3bound"}) {
    header.push_back(name);
  }
  return header;
}

// The sweep of 20 to 30 in steps of 5 in both orders: the exact P and M lie
// inside the simulated values' 95% intervals about as often as such
// intervals should, and never far outside; with lifo the buffer never
// empties at these rates, so M has no interval (measure 10) and the
// realizations end at the cap, P as precise all the same.
TEST_F(BatchTextbookRunTest, ExactAndSimulatedValuesAgreeWithinTheIntervals) {
  int inside = 0, intervals = 0;
  for (QueueOrder order : {QueueOrder::fifo, QueueOrder::lifo}) {
    const bool lifo = order == QueueOrder::lifo;
    SCOPED_TRACE(lifo ? "lifo" : "fifo");
    std::string err;
    testing::internal::CaptureStdout();
    const int status = batch({"--model", "textbook", "--order", lifo ? "lifo" : "fifo", "--exact", "--from", "20",
                              "--to", "30", "--step", "5", "--seed", "3", "--max-events", "2000000", "--out", "out"},
                             err);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << err;
    const auto rows = csvRows("out/results.csv");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], withExactColumns(kHeader));
    for (int i = 1; i <= 3; ++i) {
      const double rate = numberOf(rows[i][0]);
      EXPECT_EQ(rate, 15 + 5 * i);
      const ExactSolution exact = exactAt(rate, order);
      EXPECT_EQ(rows[i][21], lifo ? "capped" : "converged");
      for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(::testing::Message() << "rate " << rate << ", source " << k);
        const double P = numberOf(rows[i][k]), M = numberOf(rows[i][3 + k]);
        const double relErrP = numberOf(rows[i][6 + k]), relErrM = numberOf(rows[i][9 + k]);
        EXPECT_EQ(std::stod(rows[i][22 + k]), exact.P[k]);
        EXPECT_EQ(std::stod(rows[i][25 + k]), exact.M[k]);
        EXPECT_LT(relErrP, 0.1);
        EXPECT_NEAR(P, exact.P[k], 3 * relErrP * P);  // farther is a fault, not chance
        inside += std::fabs(P - exact.P[k]) <= relErrP * P;
        ++intervals;
        if (lifo) {
          EXPECT_EQ(relErrM, 10.0);
        } else {
          EXPECT_LT(relErrM, 0.1);
          EXPECT_NEAR(M, exact.M[k], 3 * relErrM * M);
          inside += std::fabs(M - exact.M[k]) <= relErrM * M;
          ++intervals;
        }
      }
    }
    // The same comparison on the terminal, one line per rate and source.
    EXPECT_EQ(split(out, '\n').size(), 1u + 1 + 9);
    EXPECT_NE(out.find("inside"), std::string::npos) << out;
    EXPECT_EQ(out.find("(no interval)") != std::string::npos, lifo) << out;
  }
  EXPECT_GE(inside, 0.8 * intervals) << inside << " of " << intervals;
}

TEST_F(BatchTextbookRunTest, RunJsonRecordsTheModelAndItsSeeds) {
  std::string err;
  ASSERT_EQ(batch({"--model", "textbook", "--order", "fifo", "--shape", "2", "--capacity", "3", "--precision",
                   "0.2", "--seed", "77", "--from", "30", "--to", "35", "--step", "5", "--out", "out"},
                  err),
            0)
      << err;
  const nlohmann::json run = runJson();
  EXPECT_EQ(run["model"], "textbook");
  EXPECT_EQ(run["shape"], 2);
  EXPECT_EQ(run["capacity"], 3);
  EXPECT_EQ(run["order"], "fifo");
  EXPECT_EQ(run["precision"], 0.2);
  EXPECT_EQ(run["seed"], 77u);
  EXPECT_EQ(run["exact"], false);
  ASSERT_EQ(run["realizations"].size(), 2u);
  EXPECT_EQ(run["realizations"][0]["seed"], realizationSeed(77, 30.0L));
  EXPECT_EQ(run["realizations"][1]["seed"], realizationSeed(77, 35.0L));
  EXPECT_FALSE(run["realizations"][0].contains("seededFrom")) << "the seed, not the clock, decided";

  // Without --seed the time of day decides, and both are recorded.
  fs::remove_all("out");
  ASSERT_EQ(batch({"--model", "textbook", "--order", "fifo", "--clock", "01:02:03.04", "--from", "30", "--to",
                   "30", "--out", "out"},
                  err),
            0)
      << err;
  const nlohmann::json clocked = runJson();
  EXPECT_TRUE(clocked["seed"].is_null());
  EXPECT_EQ(clocked["realizations"][0]["seededFrom"], "01:02:03.04");
  EXPECT_EQ(clocked["realizations"][0]["seed"], realizationSeed(clockSeed({1, 2, 3, 4}), 30.0L));

  fs::remove_all("out");
  ASSERT_EQ(batch({"--from", "30", "--to", "30", "--max-events", "1000", "--out", "out"}, err), 0) << err;
  EXPECT_EQ(runJson()["model"], "program");
}

// --exact-only simulates nothing: the CSV of the exact values, the charts
// drawn from them and run.json, but no results file and no log.
TEST_F(BatchTextbookRunTest, ExactOnlyWritesTheExactValuesAndTheirCharts) {
  std::string err;
  ASSERT_EQ(batch({"--model", "textbook", "--exact-only", "--from", "10", "--to", "100", "--step", "30", "--out",
                   "out"},
                  err),
            0)
      << err;
  const auto rows = csvRows("out/results.csv");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"rate", "P1exact", "P2exact", "P3exact", "M1exact", "M2exact",
                                               "M3exact"}));
  for (int i = 1; i <= 4; ++i) {
    const ExactSolution exact = exactAt(numberOf(rows[i][0]), QueueOrder::lifo);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(std::stod(rows[i][k]), exact.P[k]);
      EXPECT_EQ(std::stod(rows[i][3 + k]), exact.M[k]);
    }
  }
  EXPECT_EQ(runJson()["command"], "exact");
  EXPECT_TRUE(runJson()["realizations"].empty());
  for (int chart = 1; chart <= 6; ++chart) EXPECT_TRUE(fs::exists(fs::path("out") / kChartNames[chart]));
  EXPECT_FALSE(fs::exists("out/laststat.rez"));
  EXPECT_FALSE(fs::exists("out/fileout.dat"));
}

// A rate the exact solution cannot take refuses the run before anything is
// written: a device far slower than the sources.
TEST_F(BatchTextbookRunTest, ARateTheExactSolutionCannotTakeIsRefused) {
  std::string err;
  EXPECT_EQ(batch({"--model", "textbook", "--exact", "--from", "0.1", "--to", "0.1", "--out", "out"}, err), 2);
  EXPECT_NE(err.find("the exact solution at device rate 0.1 cannot be found"), std::string::npos) << err;
  EXPECT_EQ(split(err, '\n').size(), 2u) << "one line";
  EXPECT_FALSE(fs::exists("out"));
}

// Every capacity solves in both orders, 64 places included; where a value
// is too small for a double to keep (a full buffer of 64 at a fast device)
// results.csv says so instead of writing 0.
TEST_F(BatchTextbookRunTest, SixtyFourPlacesSolveAndValuesBelowADoubleSaySo) {
  for (const char* order : {"fifo", "lifo"}) {
    SCOPED_TRACE(order);
    fs::remove_all("out");
    std::string err;
    ASSERT_EQ(batch({"--model", "textbook", "--exact-only", "--order", order, "--capacity", "64", "--from", "100",
                     "--to", "1000", "--step", "900", "--out", "out"},
                    err),
              0)
        << err;
    const auto rows = csvRows("out/results.csv");
    ASSERT_EQ(rows.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_GT(numberOf(rows[1][k]), 1e-7) << "P at 100";
      EXPECT_EQ(rows[2][k], "<1e-290") << "P at 1000";
      EXPECT_GT(numberOf(rows[2][3 + k]), 1e-5) << "M at 1000";
    }
  }
}

}  // namespace
