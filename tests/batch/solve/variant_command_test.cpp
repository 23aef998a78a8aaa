// smo-batch --solve --model-file as a user runs it. A variant with exact
// values: one Poisson source against M/M/1/K, whose refusal probability and
// wait the test writes out itself and solves for the rate by bisection (the
// answer's P and M equal the targets where they bind, in every discipline),
// and the capacity against a scan of the same closed form, with --verify
// and the report. A variant without: a source of constant intervals,
// answered by simulation, against D/M/1/0 (P = exp(-mu / lambda), derived
// below), the answer's own rule read back from solve.json, and the same
// means as --replications gives. Then the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "batch/batch_fixture.h"

namespace {

using namespace batch_test;

nlohmann::json readJson(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string fileText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = fileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// M/M/1 with `places` waiting places: p_n proportional to rho^n for n = 0
// .. places + 1 requests in the system. P = p_(places+1) (PASTA); the mean
// number waiting sum (n - 1) p_n, so M = Lq / lambda (a refused request
// waits 0).
struct MM1K {
  double P, M;
};
MM1K mm1k(double lambda, double mu, int places) {
  const double rho = lambda / mu;
  double sum = 0, waiting = 0;
  for (int n = 0; n <= places + 1; ++n) {
    sum += std::pow(rho, n);
    if (n > 1) waiting += (n - 1) * std::pow(rho, n);
  }
  return {std::pow(rho, places + 1) / sum, waiting / sum / lambda};
}

// The device rate at which f(mu) = target, for f falling in mu, by bisection.
template <class F>
double bisect(F f, double target) {
  double lo = 1e-6, hi = 1e6;
  for (int i = 0; i < 200; ++i) {
    const double mid = std::sqrt(lo * hi);
    (f(mid) > target ? lo : hi) = mid;
  }
  return hi;
}

std::string poissonFile(double lambda, int places, const char* discipline) {
  return R"({"sources": [{"distribution": "exponential", "rate": )" + std::to_string(lambda) +
         R"(}], "service": {"distribution": "exponential", "rate": 1}, "capacity": )" + std::to_string(places) +
         R"(, "discipline": ")" + discipline + R"("})";
}

class SolveVariantTest : public BatchRunTest {};

TEST_F(SolveVariantTest, OnePoissonSourceAnswersAsMM1K) {
  struct Row {
    double lambda;
    int places;
    const char* discipline;
    const char* targetP;
    const char* targetM;  // nullptr: none
    bool mBinds;
  } rows[] = {
      {2.0, 3, "fifo", "0.01", nullptr, false},
      {2.0, 3, "lifo", "0.01", nullptr, false},
      {0.5, 0, "fifo", "0.2", nullptr, false},  // the loss system: P = rho / (1 + rho)
      {1.0, 8, "priority", "1e-6", nullptr, false},
      {3.0, 5, "random", "0.05", "0.02", true},
      {3.0, 5, "lifo", "0.05", "0.02", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.discipline) + " " + std::to_string(row.places) + " places");
    writeFile("m.json", poissonFile(row.lambda, row.places, row.discipline));
    std::vector<std::string> args = {"--model-file", "m.json", "--solve", "rate", "--target-p", row.targetP};
    if (row.targetM != nullptr) args.insert(args.end(), {"--target-m", row.targetM});
    args.insert(args.end(), {"--out", "out"});
    std::string err;
    testing::internal::CaptureStdout();
    const int status = batch(args, err);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(out.rfind("smallest device rate with every P <= ", 0), 0u) << out;
    EXPECT_NE(out.find("(exact, model file m.json: 1 source, exponential service"), std::string::npos) << out;
    const nlohmann::json solve = readJson("out/solve.json");
    EXPECT_EQ(solve["answer"]["exact"], true);
    EXPECT_EQ(solve["modelFile"], "m.json");
    const double rate = solve["answer"]["rate"];
    const double targetP = std::stod(row.targetP);
    const double byP = bisect([&](double mu) { return mm1k(row.lambda, mu, row.places).P; }, targetP);
    double expected = byP;
    if (row.targetM != nullptr) {
      const double targetM = std::stod(row.targetM);
      const double byM = bisect([&](double mu) { return mm1k(row.lambda, mu, row.places).M; }, targetM);
      EXPECT_EQ(byM > byP, row.mBinds);
      expected = std::max(byP, byM);
      if (row.mBinds) {
        EXPECT_NEAR(mm1k(row.lambda, rate, row.places).M / targetM, 1.0, 1e-8);
        EXPECT_GT(mm1k(row.lambda, 0.999 * rate, row.places).M, targetM);
      }
    }
    EXPECT_NEAR(rate / expected, 1.0, 1e-8);
    if (!row.mBinds) {
      EXPECT_NEAR(mm1k(row.lambda, rate, row.places).P / targetP, 1.0, 1e-8);
      EXPECT_GT(mm1k(row.lambda, 0.999 * rate, row.places).P, targetP);
    }
    // The values there are the chain's, in the file's discipline: M/M/1/K's.
    EXPECT_NEAR(solve["values"]["P"][0].get<double>() / mm1k(row.lambda, rate, row.places).P, 1.0, 1e-8);
    if (row.places > 0) {
      EXPECT_NEAR(solve["values"]["M"][0].get<double>() / mm1k(row.lambda, rate, row.places).M, 1.0, 1e-8);
    }
    fs::remove_all("out");
  }
}

TEST_F(SolveVariantTest, TwoPoissonSourcesShareOneAnswer) {
  // Sources of rates 0.5 and 1.5 share one M/M/1/K of rate 2: the same P
  // for both, and the answer of one source of rate 2.
  writeFile("m.json", R"({"sources": [{"distribution": "exponential", "rate": 0.5},
      {"distribution": "exponential", "mean": 0.6666666666666666}], "service": {"distribution": "erlang", "phases": 1,
      "mean": 1}, "capacity": 4, "discipline": "priority"})");
  std::string err;
  testing::internal::CaptureStdout();
  ASSERT_EQ(batch({"--model-file", "m.json", "--solve", "rate", "--target-p", "0.001", "--out", "out"}, err), 0) << err;
  testing::internal::GetCapturedStdout();
  const nlohmann::json solve = readJson("out/solve.json");
  const double lambda = 0.5 + 1 / 0.6666666666666666;
  EXPECT_NEAR(solve["answer"]["rate"].get<double>() / bisect([&](double mu) { return mm1k(lambda, mu, 4).P; }, 1e-3),
              1.0, 1e-8);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(solve["values"]["P"][k].get<double>() / 1e-3, 1.0, 1e-8);
}

TEST_F(SolveVariantTest, FiveSourcesShareOneAnswerInTheReport) {
  // Five Poisson sources of rate 0.2 each share the M/M/1/K of one source of rate 1.
  std::string sources;
  for (int k = 0; k < 5; ++k) sources += std::string(k ? "," : "") + R"({"distribution": "exponential", "rate": 0.2})";
  writeFile("m.json", R"({"sources": [)" + sources +
                          R"(], "service": {"distribution": "exponential", "rate": 1}, "capacity": 2, "discipline": "fifo"})");
  std::string err;
  testing::internal::CaptureStdout();
  ASSERT_EQ(batch({"--model-file", "m.json", "--solve", "rate", "--target-p", "0.02", "--report", "--out", "out"}, err),
            0)
      << err;
  testing::internal::GetCapturedStdout();
  const nlohmann::json solve = readJson("out/solve.json");
  EXPECT_NEAR(solve["answer"]["rate"].get<double>() / bisect([](double mu) { return mm1k(1.0, mu, 2).P; }, 0.02), 1.0,
              1e-8);
  ASSERT_EQ(solve["values"]["P"].size(), 5u);
  const std::string html = fileText("out/report.html");
  EXPECT_NE(html.find("Source 5"), std::string::npos);
}

TEST_F(SolveVariantTest, CapacityAgainstMM1KWithVerifyAndTheReport) {
  struct Row {
    double lambda, mu;
    const char* targetP;
  } rows[] = {{2.0, 4.0, "0.01"}, {1.0, 1.25, "1e-3"}, {0.5, 20.0, "0.05"}, {3.0, 2.0, "0.4"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.targetP);
    writeFile("m.json", poissonFile(row.lambda, 2, "lifo"));
    const double target = std::stod(row.targetP);
    int expected = 0;  // the scan of every capacity from 0
    while (mm1k(row.lambda, row.mu, expected).P > target) ++expected;
    std::string err;
    testing::internal::CaptureStdout();
    const int status = batch({"--model-file", "m.json", "--solve", "capacity", "--rate", std::to_string(row.mu),
                              "--target-p", row.targetP, "--verify", "4", "--seed", "3", "--report", "--out", "out"},
                             err);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << err;
    const nlohmann::json solve = readJson("out/solve.json");
    EXPECT_EQ(solve["answer"]["capacity"], expected);
    EXPECT_NEAR(solve["values"]["P"][0].get<double>() / mm1k(row.lambda, row.mu, expected).P, 1.0, 1e-9);
    if (expected > 0) {
      EXPECT_EQ(solve["below"]["capacity"], expected - 1);
      EXPECT_NEAR(solve["below"]["P"][0].get<double>() / mm1k(row.lambda, row.mu, expected - 1).P, 1.0, 1e-9);
    } else {
      EXPECT_FALSE(solve.contains("below"));
    }
    // --verify: four simulations at the answer, beside the exact values.
    EXPECT_EQ(solve["verify"]["replications"], 4);
    EXPECT_EQ(solve["verify"]["P"][0]["exact"], solve["values"]["P"][0]);
    EXPECT_NE(out.find("verified by 4 simulations of model file m.json"), std::string::npos) << out;
    EXPECT_NE(out.find("  source 1: P "), std::string::npos) << out;
    for (const char* name : {"report.html", "report.pdf", "report-P.png", "report-M.svg"}) {
      EXPECT_TRUE(fs::exists(std::string("out/") + name)) << name;
    }
    const std::string html = fileText("out/report.html");
    EXPECT_NE(html.find("the smallest buffer at which every P &lt;= "), std::string::npos);
    EXPECT_NE(html.find(std::to_string(expected) + " places at device rate"), std::string::npos);
    fs::remove_all("out");
  }
}

// A source sending at fixed intervals T = 1 / lambda to a device of
// exponential service and no places (D/M/1/0): an admitted request's
// service outlasts the next j arrivals with chance exp(-mu T j), so after
// each admission the refusals R are geometric, P(R >= r) = q^r with q =
// exp(-mu T), and P = E[R] / (1 + E[R]) = q.
constexpr const char* kConstantSource =
    R"({"sources": [{"distribution": "constant", "rate": 1}], "service": {"distribution": "exponential", "rate": 1},
        "capacity": 0})";

TEST_F(SolveVariantTest, AConstantSourceIsAnsweredBySimulationOnTheGrid) {
  writeFile("d.json", kConstantSource);
  const std::vector<std::string> grid = {"--from", "3", "--to", "6", "--step", "0.5", "--seed", "11"};
  std::vector<std::string> args = {"--model-file", "d.json", "--solve", "rate", "--target-p", "0.01",
                                   "--replications", "6", "--jobs", "3", "--report", "--out", "out"};
  args.insert(args.end(), grid.begin(), grid.end());
  std::string err;
  testing::internal::CaptureStdout();
  ASSERT_EQ(batch(args, err), 0) << err;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("by its upper 95% bound: "), std::string::npos) << out;
  EXPECT_NE(out.find("a simulation estimate on the grid 3 to 6 step 0.5, 6 replications"), std::string::npos) << out;
  const nlohmann::json solve = readJson("out/solve.json");
  EXPECT_EQ(solve["answer"]["estimate"], "simulation");
  EXPECT_FALSE(solve["answer"].contains("exact"));
  const double rate = solve["answer"]["rate"];
  // P = exp(-mu): 0.0111 at 4.5, 0.0067 at 5; the intervals are a few
  // percent wide, so the answer is 5, the first grid rate past ln 100.
  EXPECT_EQ(rate, 5.0);
  EXPECT_GT(rate, std::log(100.0));
  EXPECT_LT(rate - 0.5, std::log(100.0));
  // The answer's rule, read back: from it on every upper bound meets the
  // target, the grid rate before misses.
  const nlohmann::json& points = solve["iterations"]["grid"];
  ASSERT_EQ(points.size(), 7u);
  for (const nlohmann::json& point : points) {
    const double upper = point["upperP"][0];
    EXPECT_EQ(upper <= 0.01, point["rate"].get<double>() >= rate) << point.dump();
  }
  // The estimate at the answer covers the closed form.
  const double mean = solve["values"]["P"][0]["mean"], half = solve["values"]["P"][0]["halfWidth"];
  EXPECT_LT(std::fabs(mean - std::exp(-rate)), 4 * half) << mean << " ± " << half;
  EXPECT_LE(mean + half, 0.01);
  EXPECT_TRUE(fs::exists("out/report.html"));
  // The grid's means are the ones replications of the file give, seed for seed.
  std::vector<std::string> replications = {"--model-file", "d.json", "--replications", "6", "--out", "reps"};
  replications.insert(replications.end(), grid.begin(), grid.end());
  ASSERT_EQ(batch(replications, err), 0) << err;
  EXPECT_EQ(fileText("out/summary.csv"), fileText("reps/summary.csv"));
}

TEST_F(SolveVariantTest, AConstantSourceCapacityIsTheFirstWhoseBoundsMeetTheTarget) {
  writeFile("d.json", kConstantSource);
  std::string err;
  testing::internal::CaptureStdout();
  ASSERT_EQ(batch({"--model-file", "d.json", "--solve", "capacity", "--rate", "2", "--target-p", "0.01",
                   "--replications", "5", "--seed", "4", "--out", "out"},
                  err),
            0)
      << err;
  const std::string out = testing::internal::GetCapturedStdout();
  const nlohmann::json solve = readJson("out/solve.json");
  const int capacity = solve["answer"]["capacity"];
  EXPECT_EQ(solve["answer"]["estimate"], "simulation");
  EXPECT_NE(out.find("smallest buffer with every P <= 0.01 by its upper 95% bound at device rate 2: " +
                     std::to_string(capacity)),
            std::string::npos)
      << out;
  // With no places P = exp(-2) = 0.135: at least one place is needed; and
  // the M/M/1/K answer of a Poisson source of the same rate (more variable
  // arrivals, more refusals) is enough.
  int poisson = 0;
  while (mm1k(1.0, 2.0, poisson).P > 0.01) ++poisson;
  EXPECT_GE(capacity, 1);
  EXPECT_LE(capacity, poisson);
  const nlohmann::json& tried = solve["iterations"]["capacities"];
  ASSERT_EQ(tried.size(), static_cast<std::size_t>(capacity) + 1);
  for (const nlohmann::json& point : tried) {
    EXPECT_EQ(point["upperP"][0].get<double>() <= 0.01, point["capacity"].get<int>() == capacity) << point.dump();
  }
  EXPECT_EQ(solve["below"]["capacity"], capacity - 1);
}

struct Refusal {
  std::vector<std::string> args;
  const char* says;
};

TEST_F(SolveVariantTest, WhatCannotBeAnsweredIsRefusedInOneLineWithNothingWritten) {
  writeFile("m.json", poissonFile(2.0, 3, "fifo"));
  writeFile("d.json", kConstantSource);
  // Sixteen Poisson sources by priority: the counts per source of 8 places
  // take C(24, 8) = 735471 configurations, beyond the chain's limit.
  std::string sources;
  for (int k = 0; k < 16; ++k) sources += std::string(k ? "," : "") + R"({"distribution": "exponential", "rate": 0.1})";
  writeFile("counts.json", R"({"sources": [)" + sources +
                               R"(], "service": {"distribution": "exponential", "rate": 1}, "capacity": 8,
                               "discipline": "priority"})");
  // Three Erlang-8 sources by priority with constant service: the embedded
  // chain's 8^3 phases times the counts of 3 places (5120 service-start
  // states) are beyond its limit of 4000; 2 places (2048) are not.
  const std::string erlang = R"({"distribution": "erlang", "phases": 8, "rate": 0.1})";
  writeFile("phases.json", R"({"sources": [)" + erlang + "," + erlang + "," + erlang +
                               R"(], "service": {"distribution": "constant", "rate": 1}, "discipline": "priority"})");
  const Refusal cases[] = {
      {{"--model-file", "m.json", "--solve", "rate", "--target-p", "0.01", "--from", "2"}, "whose answer is exact"},
      {{"--model-file", "m.json", "--solve", "rate", "--target-p", "0.01", "--replications", "4"},
       "whose answer is exact"},
      {{"--model-file", "m.json", "--solve", "rate", "--target-p", "0.01", "--exact"}, "cannot go with --solve"},
      {{"--model-file", "m.json", "--solve", "capacity", "--target-p", "0.01"}, "needs the device rate"},
      {{"--model-file", "d.json", "--solve", "rate", "--target-p", "0.01"},
       "needs the grid of device rates, as in --from 10 --to 20 --step 1 (source 1 has constant intervals"},
      {{"--model-file", "d.json", "--solve", "rate", "--target-p", "0.01", "--from", "1", "--to", "2", "--verify", "3"},
       "--verify checks an exact answer"},
      {{"--model-file", "d.json", "--solve", "capacity", "--rate", "2", "--target-p", "0.01", "--to", "4"},
       "--to cannot go with --solve capacity"},
      {{"--model-file", "d.json", "--solve", "rate", "--target-p", "0.01", "--from", "1", "--to", "2",
        "--replications", "1"},
       "at least 2 --replications"},
      // The device is slower than the requests come: no buffer keeps P at 1%.
      {{"--model-file", "m.json", "--solve", "capacity", "--rate", "1", "--target-p", "0.01"},
       "cannot be met at this device rate with up to 64 places (at 64: P1 = 0.5"},
      // The chain is too large at any rate: refused before a solve.
      {{"--model-file", "counts.json", "--solve", "rate", "--target-p", "0.01"}, "states; at most 300000"},
      // With a target for M the search keeps the file's discipline throughout.
      {{"--model-file", "phases.json", "--solve", "capacity", "--rate", "10", "--target-p", "1e-30", "--target-m",
        "100"},
       "the targets are not met with at most 2 places, and 3 places cannot be solved: the embedded chain"},
      // By simulation, a device slower than the requests come (P >= 1 -
      // mu / lambda = 1/2 with any buffer): the highest bounds at 64
      // places, of M too with a target for it.
      {{"--model-file", "d.json", "--solve", "capacity", "--rate", "0.5", "--target-p", "0.01", "--target-m", "1",
        "--replications", "3", "--max-events", "5000"},
       "not met by the upper 95% bounds at this device rate with up to 64 places (at 64: P1 up to 0."},
  };
  for (const Refusal& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", "out"});
    SCOPED_TRACE(c.says);
    std::string err;
    testing::internal::CaptureStdout();
    EXPECT_EQ(batch(args, err), kBatchRefused);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The last line is the refusal (a simulation says its grid rates first).
    const std::size_t last = err.rfind('\n', err.size() - 2);
    const std::string line = last == std::string::npos ? err : err.substr(last + 1);
    EXPECT_NE(line.find(c.says), std::string::npos) << err;
    EXPECT_TRUE(!fs::exists("out") || fs::is_empty("out")) << "nothing is written";
    fs::remove_all("out");
  }
}

// A grid that ends before the target is met is no answer (status 2), but
// its simulation is kept: the grid's summary.csv, the one --replications
// writes over the same grid, and the refusal says where it is.
TEST_F(SolveVariantTest, AGridThatMissesTheTargetKeepsItsSummary) {
  writeFile("d.json", kConstantSource);
  // P = exp(-mu) is 0.37, 0.22 and 0.14 at 1, 1.5 and 2: far above 1e-4.
  const std::vector<std::string> grid = {"--from", "1", "--to", "2", "--step", "0.5", "--seed", "7",
                                         "--max-events", "20000"};
  std::vector<std::string> args = {"--model-file", "d.json", "--solve", "rate", "--target-p", "1e-4",
                                   "--replications", "3", "--out", "out"};
  args.insert(args.end(), grid.begin(), grid.end());
  std::string err;
  testing::internal::CaptureStdout();
  EXPECT_EQ(batch(args, err), kBatchRefused);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The grid rates as they are done, then the one line of the refusal.
  const std::size_t last = err.rfind('\n', err.size() - 2);
  ASSERT_NE(last, std::string::npos) << err;
  EXPECT_EQ(err.substr(last + 1),
            "smo-batch: --solve rate: the targets are not met by the upper 95% bounds at --to 2; give a larger --to "
            "(the grid's summary.csv is in out)\n");
  EXPECT_EQ(err.substr(0, last + 1).find("smo-batch:"), std::string::npos) << err;
  // summary.csv alone: no solve.json, as there is no answer.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator("out")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"summary.csv"});
  // A header and one row per grid rate, each mean near its closed form.
  std::istringstream csv(fileText("out/summary.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line.rfind("rate,P1,", 0), 0u) << line;
  const double rates[] = {1.0, 1.5, 2.0};
  for (const double rate : rates) {
    ASSERT_TRUE(std::getline(csv, line));
    std::istringstream row(line);
    std::string field;
    std::getline(row, field, ',');
    EXPECT_EQ(std::stod(field), rate) << line;
    std::getline(row, field, ',');
    EXPECT_NEAR(std::stod(field), std::exp(-rate), 0.02) << line;
  }
  EXPECT_FALSE(std::getline(csv, line)) << line;
  // The same bytes as replications of the file over the same grid.
  std::vector<std::string> replications = {"--model-file", "d.json", "--replications", "3", "--out", "reps"};
  replications.insert(replications.end(), grid.begin(), grid.end());
  ASSERT_EQ(batch(replications, err), 0) << err;
  EXPECT_EQ(fileText("out/summary.csv"), fileText("reps/summary.csv"));
}

}  // namespace
