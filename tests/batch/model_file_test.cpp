// smo-batch --model-file: a wrong file or field refused in one line naming
// it with nothing written, the options it cannot go with, --exact refused
// for sources with no phase description, and the results of a variant
// against the M/M/1/K closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "batch_fixture.h"

namespace {

using namespace batch_test;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class ModelFileTest : public BatchRunTest {};

// Two Poisson sources of rates 0.3 and 0.5, exponential service of rate 1,
// three places, first come first served.
constexpr const char* kTwoPoisson =
    R"({"sources": [{"distribution": "exponential", "rate": 0.3}, {"distribution": "exponential", "mean": 2}],
        "service": {"distribution": "exponential", "rate": 1}, "capacity": 3, "discipline": "fifo"})";

// M/M/1/K with K places: p_n proportional to rho^n, n = 0..K + 1.
double mm1kRefusal(double rho, int places) {
  double sum = 0;
  for (int n = 0; n <= places + 1; ++n) sum += std::pow(rho, n);
  return std::pow(rho, places + 1) / sum;
}

TEST_F(ModelFileTest, AWrongFieldIsRefusedInOneLineNamingIt) {
  struct Row {
    const char* text;
    const char* named;
  } rows[] = {
      {"{", "not JSON"},
      {"[1, 2]", "the file holds no JSON object"},
      {R"({"service": {"distribution": "exponential", "rate": 1}})", "sources: missing"},
      {R"({"sources": [], "service": {"distribution": "exponential", "rate": 1}})", "sources: must be a list of 1 to 16"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}]})", "service: missing"},
      {R"({"sources": [{"distribution": "poisson", "rate": 1}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].distribution: \"poisson\" is not a distribution"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}, {"distribution": "erlang", "rate": 1}],
           "service": {"distribution": "exponential", "rate": 1}})",
       "sources[2].phases: missing"},
      {R"({"sources": [{"distribution": "erlang", "phases": 0, "rate": 1}], "service": {"distribution": "constant", "rate": 1}})",
       "sources[1].phases: 0 is not a whole number from 1 to 1000"},
      {R"({"sources": [{"distribution": "hyperexponential", "cv": 0.5, "mean": 1}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].cv: 0.5 is below 1"},
      {R"({"sources": [{"distribution": "exponential", "rate": -2}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].rate: -2 must be above 0"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1, "mean": 1}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].rate: give the mean or the rate, not both"},
      {R"({"sources": [{"distribution": "exponential"}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].mean: missing"},
      {R"({"sources": [{"distribution": "exponential", "rate": "fast"}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].rate: \"fast\" is not a number"},
      {R"({"sources": [{"distribution": "uniform", "a": 3, "b": 1}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].b: 1 must be above a"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1, "phases": 2}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].phases: not a field of an exponential distribution"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "uniform", "a": 1}})",
       "service.b: missing"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 1}, "capacity": 65})",
       "capacity: 65 is not a whole number from 0 to 64"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 1}, "discipline": "siro"})",
       "discipline: \"siro\" is not one of fifo, lifo, priority or random"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 1}, "full": "drop"})",
       "full: \"drop\" is not one of refuse, displace-newest or displace-lowest-priority"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 1}, "buffer": 3})",
       "buffer: not a field of a model"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    writeFile("variant.json", row.text);
    std::string err;
    EXPECT_EQ(batch({"--model-file", "variant.json", "--out", "out"}, err), kBatchRefused);
    EXPECT_EQ(err.find("smo-batch: --model-file \"variant.json\": "), 0u) << err;
    EXPECT_NE(err.find(row.named), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists("out"));
  }
  std::string err;
  EXPECT_EQ(batch({"--model-file", "missing.json"}, err), kBatchRefused);
  EXPECT_EQ(err, "smo-batch: --model-file \"missing.json\": No such file or directory\n");
}

TEST_F(ModelFileTest, TheThreeSourceOptionsCannotGoWithIt) {
  writeFile("variant.json", kTwoPoisson);
  struct Row {
    std::vector<std::string> extra;
    const char* line;
  } rows[] = {
      {{"--sources", "1,2,3"}, "smo-batch: --sources cannot go with --model-file: the file describes the whole model\n"},
      {{"--shape", "2"}, "smo-batch: --shape cannot go with --model-file: the file describes the whole model\n"},
      {{"--model", "textbook"}, "smo-batch: --model cannot go with --model-file: the file describes the whole model\n"},
      {{"--report", "--replications", "2"},
       "smo-batch: --report does not yet work with --model-file and --replications\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"--model-file", "variant.json", "--out", "out"};
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    std::string err;
    EXPECT_EQ(batch(args, err), kBatchRefused);
    EXPECT_EQ(err, row.line);
    EXPECT_FALSE(fs::exists("out"));
  }
}

TEST_F(ModelFileTest, ExactIsRefusedForSourcesWithNoPhases) {
  writeFile("variant.json",
            R"({"sources": [{"distribution": "exponential", "rate": 0.3}, {"distribution": "uniform", "a": 1, "b": 2}],
                "service": {"distribution": "exponential", "rate": 1}})");
  std::string err;
  EXPECT_EQ(batch({"--model-file", "variant.json", "--exact", "--seed", "1", "--out", "out"}, err), kBatchRefused);
  EXPECT_EQ(err.find("smo-batch: --exact: source 2 has uniform intervals, which have no finite phase description"),
            0u)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_FALSE(fs::exists("out"));
  // Without --exact it runs.
  EXPECT_EQ(batch({"--model-file", "variant.json", "--seed", "1", "--out", "out"}, err), 0) << err;
  EXPECT_TRUE(fs::exists("out/results.csv"));
}

TEST_F(ModelFileTest, TwoPoissonSourcesGiveTheMM1KValues) {
  writeFile("variant.json", kTwoPoisson);
  std::string err;
  ASSERT_EQ(batch({"--model-file", "variant.json", "--exact", "--seed", "1", "--precision", "0.05", "--out", "out"},
                  err),
            0)
      << err;
  const auto rows = csvRows("out/results.csv");
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string> header = {
      "rate",      "P1",        "P2",         "M1",         "M2",      "T1",      "T2",      "U",
      "relErrP1",  "relErrP2",  "relErrM1",   "relErrM2",   "arrivals1", "arrivals2", "refusals1", "refusals2",
      "displaced1", "displaced2", "events",   "modelTime",  "end",     "P1exact", "P2exact", "M1exact",
      "M2exact",   "T1exact",   "T2exact",    "Uexact"};
  EXPECT_EQ(rows[0], header);
  const auto column = [&](const char* name) {
    const auto at = std::find(header.begin(), header.end(), name) - header.begin();
    return std::stod(rows[1][at]);
  };
  EXPECT_EQ(column("rate"), 1.0);
  const double P = mm1kRefusal(0.8, 3);
  EXPECT_NEAR(column("P1exact"), P, 1e-12);
  EXPECT_NEAR(column("P2exact"), P, 1e-12);
  EXPECT_NEAR(column("Uexact"), 0.8 * (1 - P), 1e-12);
  for (const char* p : {"P1", "P2"}) {
    EXPECT_NEAR(column(p), P, 4 * 0.05 * P) << p;  // within 4 half-widths of 5%
  }
  EXPECT_EQ(rows[1][20], "converged");
  std::ifstream in("out/run.json");
  const nlohmann::json run = nlohmann::json::parse(in);
  EXPECT_EQ(run["modelFile"], "variant.json");
  EXPECT_EQ(run["variant"]["discipline"], "fifo");
  EXPECT_EQ(run["variant"]["sources"][0]["mean"].get<double>(), 1 / 0.3);
}

// --from, --to, --step sweep the device rate with the service's shape kept:
// at device rate mu the refusal is M/M/1/K's at rho = 0.8 / mu.
TEST_F(ModelFileTest, ASweepScalesTheServiceTime) {
  writeFile("variant.json", kTwoPoisson);
  std::string err;
  ASSERT_EQ(batch({"--model-file", "variant.json", "--exact-only", "--from", "0.5", "--to", "2", "--step", "0.5",
                   "--out", "out"},
                  err),
            0)
      << err;
  const auto rows = csvRows("out/results.csv");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][0], "rate");
  EXPECT_EQ(rows[0][1], "P1exact");
  for (int i = 1; i <= 4; ++i) {
    const double mu = 0.5 * i;
    EXPECT_EQ(std::stod(rows[i][0]), mu);
    EXPECT_NEAR(std::stod(rows[i][1]), mm1kRefusal(0.8 / mu, 3), 1e-12) << "device rate " << mu;
  }
}

// Replications of a variant: each its own seed and folder, the summary the
// same bit for bit however many run at once, its means around the M/M/1/K
// values and the exact columns beside them.
TEST_F(ModelFileTest, ReplicationsAreSummedUpWithTheExactValues) {
  writeFile("variant.json", kTwoPoisson);
  std::string err;
  for (const char* jobs : {"1", "3"}) {
    ASSERT_EQ(batch({"--model-file", "variant.json", "--replications", "3", "--jobs", jobs, "--seed", "9", "--exact",
                     "--out", std::string("out") + jobs},
                    err),
              0)
        << err;
  }
  EXPECT_EQ(fileBytes("out1/summary.csv"), fileBytes("out3/summary.csv"));
  EXPECT_NE(fileBytes("out1/rep-001/results.csv"), fileBytes("out1/rep-002/results.csv"));
  const auto rows = csvRows("out1/summary.csv");
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string>& h = rows[0];
  const auto at = [&](const char* name) {
    const auto i = std::find(h.begin(), h.end(), name) - h.begin();
    EXPECT_LT(static_cast<std::size_t>(i), h.size()) << name;
    return std::stod(rows[1][i]);
  };
  EXPECT_EQ(at("replications"), 3);
  const double P = mm1kRefusal(0.8, 3);
  EXPECT_NEAR(at("P1exact"), P, 1e-12);
  EXPECT_NEAR(at("P1"), P, 4 * at("halfP1"));
  EXPECT_NEAR(at("U"), 0.8 * (1 - P), 4 * at("halfU"));
  std::ifstream in("out1/run.json");
  const nlohmann::json run = nlohmann::json::parse(in);
  EXPECT_EQ(run["command"], "replications");
  EXPECT_EQ(run["variant"]["capacity"], 3);
  EXPECT_FALSE(run.contains("sources"));  // the three-source rates do not describe this model
}

// --report of a variant: the page and the PDF with what was run and the
// exact values; a file of more sources than the report draws is refused.
TEST_F(ModelFileTest, TheReportShowsTheVariant) {
  writeFile("variant.json", kTwoPoisson);
  std::string err;
  ASSERT_EQ(batch({"--model-file", "variant.json", "--exact", "--seed", "3", "--report", "--out", "out"}, err), 0)
      << err;
  for (const char* name : {"out/report.html", "out/report.pdf", "out/report-P.png", "out/report-M.png"}) {
    EXPECT_TRUE(fs::exists(name)) << name;
  }
  const std::vector<std::uint8_t> bytes = fileBytes("out/report.html");
  const std::string html(bytes.begin(), bytes.end());
  EXPECT_NE(html.find("Model file variant.json"), std::string::npos);
  EXPECT_NE(html.find("exponential, mean 2 intervals"), std::string::npos);
  EXPECT_NE(html.find("3 places, fifo, when full: refuse"), std::string::npos);
  char exact[32];
  std::snprintf(exact, sizeof exact, "%.4g", mm1kRefusal(0.8, 3));
  EXPECT_NE(html.find(exact), std::string::npos) << "the exact P " << exact << " in the table";

  std::string sources;
  for (int k = 0; k < 4; ++k) sources += std::string(k ? "," : "") + R"({"distribution": "exponential", "rate": 0.1})";
  writeFile("four.json", R"({"sources": [)" + sources + R"(], "service": {"distribution": "exponential", "rate": 1}})");
  EXPECT_EQ(batch({"--model-file", "four.json", "--report", "--out", "four"}, err), kBatchRefused);
  EXPECT_EQ(err, "smo-batch: --report draws at most three sources; the model file has 4\n");
  EXPECT_FALSE(fs::exists("four"));
}

}  // namespace
