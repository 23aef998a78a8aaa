// smo-batch --solve as a user runs it: the options and their refusals (one
// line, status 2, nothing written), the answer on stdout and in solve.json
// for one Poisson stream against M/D/1/K worked out on its own, --verify,
// the report, and the program model's answer on its grid, repeatable on a
// fixed clock and the one its own summary gives.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "batch/batch_fixture.h"
#include "batch/replications/summary.h"
#include "batch/solve/program_grid.h"
#include "md1k.h"

namespace {

using namespace batch_test;
using md1k_reference::md1k;

nlohmann::json readJson(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

class SolveCommandTest : public BatchRunTest {};

struct Refusal {
  std::vector<std::string> args;
  const char* says;
};

TEST_F(SolveCommandTest, BadQuestionsAreRefusedInOneLineWithNothingWritten) {
  const Refusal cases[] = {
      {{"--target-p", "0.01"}, "--target-p goes with --solve"},
      {{"--model", "textbook", "--solve", "speed", "--target-p", "0.01"}, "not a question"},
      {{"--model", "textbook", "--solve", "rate"}, "needs --target-p"},
      {{"--model", "textbook", "--solve", "rate", "--target-p", "1"}, "must lie below 1"},
      {{"--model", "textbook", "--solve", "rate", "--target-p", "0"}, "must be above 0"},
      {{"--model", "textbook", "--solve", "rate", "--target-p", "1e-300"}, "at least 1e-290"},
      {{"--model", "textbook", "--solve", "rate", "--target-p", "0.01", "--target-m", "-1"}, "must be above 0"},
      {{"--model", "textbook", "--solve", "capacity", "--target-p", "0.01"}, "needs the device rate"},
      {{"--model", "textbook", "--solve", "rate", "--target-p", "0.01", "--rate", "5"}, "--rate goes with"},
      {{"--model", "textbook", "--solve", "capacity", "--rate", "5", "--capacity", "8", "--target-p", "0.01"},
       "which finds it"},
      {{"--solve", "capacity", "--target-p", "0.01", "--rate", "5"}, "textbook model only"},
      {{"--solve", "rate", "--target-p", "0.01", "--verify", "5"}, "textbook model only"},
      {{"--model", "textbook", "--solve", "rate", "--target-p", "0.01", "--verify", "1"}, "from 2 to"},
      {{"--model", "textbook", "--solve", "rate", "--target-p", "0.01", "--from", "20"}, "answer is exact"},
      {{"--model", "textbook", "--solve", "rate", "--target-p", "0.01", "--exact"}, "cannot go with --solve"},
      {{"--solve", "rate", "--target-p", "0.01", "--replications", "1"}, "at least 2 --replications"},
      // Targets no model reaches: no buffer of up to 64 places keeps P at 1%
      // when the device is slower than the requests come.
      {{"--model", "textbook", "--solve", "capacity", "--rate", "50", "--target-p", "0.01"}, "cannot be met"},
  };
  for (const Refusal& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", "out"});
    SCOPED_TRACE(c.says);
    std::string err;
    EXPECT_EQ(batch(args, err), kBatchRefused);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists("out")) << "nothing is written";
  }
}

TEST_F(SolveCommandTest, OnePoissonStreamAnswersAsMD1K) {
  // Shape 1: the sources are Poisson, two of them off but for a tiny rate;
  // together one stream of rate 2 + 2e-9.
  for (const char* places : {"1", "3"}) {
    SCOPED_TRACE(places);
    std::string err;
    testing::internal::CaptureStdout();
    const int status = batch({"--model", "textbook", "--sources", "2,1e-9,1e-9", "--shape", "1", "--capacity",
                              places, "--solve", "rate", "--target-p", "0.01", "--out", "out"},
                             err);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(out.rfind("smallest device rate with every P <= 0.01: ", 0), 0u) << out;
    const nlohmann::json solve = readJson("out/solve.json");
    EXPECT_EQ(solve["command"], "solve");
    EXPECT_EQ(solve["question"], "rate");
    EXPECT_EQ(solve["answer"]["exact"], true);
    const double rate = solve["answer"]["rate"];
    const double lambda = 2 + 2e-9;
    const int K = std::stoi(places);
    EXPECT_NEAR(md1k(lambda, rate, K).P / 0.01, 1.0, 1e-9);
    EXPECT_GT(md1k(lambda, 0.999 * rate, K).P, 0.01);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(solve["values"]["P"][k].get<double>() / md1k(lambda, rate, K).P, 1.0, 1e-9);
      EXPECT_NEAR(solve["values"]["M"][k].get<double>() / md1k(lambda, rate, K).M, 1.0, 1e-9);
    }
    EXPECT_GT(solve["iterations"]["rootFinderEvaluations"].get<int>(), 0);
    EXPECT_GT(solve["iterations"]["solves"].get<int>(), solve["iterations"]["gridPoints"].get<int>());
    fs::remove_all("out");
  }
}

TEST_F(SolveCommandTest, CapacityWithVerifyShowsTheIntervalsBesideTheExactValues) {
  std::string err;
  testing::internal::CaptureStdout();
  const int status = batch({"--model", "textbook", "--solve", "capacity", "--rate", "150", "--target-p", "1e-3",
                            "--verify", "6", "--seed", "5", "--jobs", "3", "--report", "--out", "out"},
                           err);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0) << err;
  const nlohmann::json solve = readJson("out/solve.json");
  const int capacity = solve["answer"]["capacity"];
  // The values at the answer and one below bracket the target.
  double worst = 0, worstBelow = 0;
  for (int k = 0; k < 3; ++k) {
    worst = std::max(worst, solve["values"]["P"][k].get<double>());
    worstBelow = std::max(worstBelow, solve["below"]["P"][k].get<double>());
  }
  EXPECT_LE(worst, 1e-3);
  EXPECT_GT(worstBelow, 1e-3);
  EXPECT_EQ(solve["below"]["capacity"], capacity - 1);
  EXPECT_EQ(out.rfind("smallest buffer with every P <= 0.001 at device rate 150: " + std::to_string(capacity) +
                          " places",
                      0),
            0u)
      << out;
  // One line for the answer, one heading the simulations, one per source.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
  const nlohmann::json& verify = solve["verify"];
  EXPECT_EQ(verify["replications"], 6);
  for (const char* q : {"P", "M"}) {
    for (int k = 0; k < 3; ++k) {
      const double mean = verify[q][k]["mean"], half = verify[q][k]["halfWidth"], exact = verify[q][k]["exact"];
      EXPECT_EQ(exact, solve["values"][q][k].get<double>());
      EXPECT_GT(half, 0.0);
      EXPECT_LT(half, 0.2 * exact);
      EXPECT_NEAR(mean, exact, 4 * half) << q << k + 1;  // farther is a fault, not chance
    }
  }
  for (const char* name : {"report.html", "report.pdf", "report-P.png", "report-M.png"}) {
    EXPECT_TRUE(fs::exists(fs::path("out") / name)) << name;
  }
}

TEST_F(SolveCommandTest, TheProgramModelsAnswerIsRepeatableAndTheOneItsSummaryGives) {
  const std::vector<std::string> args = {"--solve", "rate", "--target-p", "0.01", "--from", "40", "--to", "90",
                                         "--step", "10", "--replications", "3", "--jobs", "3", "--clock",
                                         "09:30:00.00", "--max-events", "300000"};
  nlohmann::json answers[2];
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> withOut = args;
    withOut.insert(withOut.end(), {"--out", "run" + std::to_string(run)});
    std::string err;
    testing::internal::CaptureStdout();
    const int status = batch(withOut, err);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(out.find("a simulation estimate on the grid 40 to 90 step 10"), std::string::npos) << out;
    answers[run] = readJson("run" + std::to_string(run) + "/solve.json");
    EXPECT_EQ(answers[run]["answer"]["estimate"], "simulation");
  }
  EXPECT_EQ(answers[0]["answer"], answers[1]["answer"]);
  EXPECT_EQ(answers[0]["values"], answers[1]["values"]);
  // The answer read back from summary.csv: the first rate from which every
  // mean plus its half-width stays at or below 0.01.
  const auto rows = csvRows("run0/summary.csv");
  ASSERT_EQ(rows.size(), 7u);
  double first = NAN;
  for (std::size_t i = rows.size() - 1; i >= 1; --i) {
    bool met = true;
    for (int k = 1; k <= 3; ++k) met = met && std::stod(rows[i][k]) + std::stod(rows[i][6 + k]) <= 0.01;
    if (!met) break;
    first = std::stod(rows[i][0]);
  }
  EXPECT_EQ(answers[0]["answer"]["rate"].get<double>(), first);
}

TEST(SolveGridTest, TheAnswerIsWhereTheBoundsStayMetNotWhereTheyFirstAre) {
  // Upper bounds (mean + half-width) per step: met at step 2, missed at 3,
  // met from 4 on: the answer is step 4. All met: step 1; last missed: none.
  struct Row {
    std::vector<double> values;  // one replication's P at each step, the others add ±0.001
    int answer;
  };
  const Row rows[] = {{{0.02, 0.005, 0.012, 0.004, 0.002}, 4}, {{0.001, 0.001}, 1}, {{0.001, 0.05}, 0}};
  for (const Row& row : rows) {
    ReplicationSummary summary{};
    summary.count = static_cast<int>(row.values.size());
    for (int i = 1; i <= summary.count; ++i) {
      for (double offset : {-0.001, 0.0, 0.001}) {
        for (int k = 1; k <= 3; ++k) {
          addValue(row.values[static_cast<std::size_t>(i - 1)] + offset, summary.step[i].P[k]);
          addValue(0.0, summary.step[i].M[k]);
        }
      }
    }
    EXPECT_EQ(firstStepMeetingBounds(summary, SolveTargets{0.01, false, 0.0}), row.answer);
  }
}

}  // namespace
