// What smo-batch's textbook model says of its results, checked through the
// whole command: the report and progress of replications name the textbook
// model and its seeds; a source without requests, an M without an interval
// and a P of zero refusals look like what they are in results.csv,
// summary.csv, the report and on stdout; replications with --exact compare
// their means with the exact values; arrival rates beside phase rates; and
// --exact-only describes a calculation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>

#include "batch/batch_fixture.h"
#include "theory/exact_solution.h"

namespace {

using namespace batch_test;

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

nlohmann::json jsonOf(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The field of `row` in the column named `name` of the header `rows[0]`.
const std::string& field(const std::vector<std::vector<std::string>>& rows, std::size_t row, const std::string& name) {
  static const std::string none = "(no such column)";
  for (std::size_t c = 0; c < rows[0].size(); ++c) {
    if (rows[0][c] == name) return c < rows[row].size() ? rows[row][c] : none;
  }
  return none;
}

// The 95% upper bound of a probability when none of n trials was an event:
// (1 - p)^n = 0.05.
double ruleOfThree(double n) { return 1 - std::pow(0.05, 1 / n); }

ExactSolution exactOf(const TextbookModel& model) {
  ExactSolution solution;
  solveTextbookModel(model, solution);
  EXPECT_TRUE(solution.solved) << solution.reason;
  return solution;
}

class TextbookTruthTest : public BatchRunTest {};

// Replications of the textbook model: the report is of the textbook model,
// with its run seed and how the replications' seeds follow from it, and the
// progress lines name each replication's seed; no clock was ever used.
TEST_F(TextbookTruthTest, ReplicationsOfTheTextbookModelAreReportedAsSuch) {
  std::string err;
  testing::internal::CaptureStdout();
  const int status = batch({"--model", "textbook", "--order", "fifo", "--replications", "2", "--exact", "--seed", "5",
                            "--from", "40", "--to", "50", "--step", "10", "--max-events", "100000", "--report",
                            "--out", "out"},
                           err);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0) << err;
  const std::string html = fileText("out/report.html");
  EXPECT_NE(html.find("<title>Sources 100, 101, 92 · the textbook model · 2 replications</title>"),
            std::string::npos)
      << html.substr(0, 600);
  EXPECT_EQ(html.find("program's model"), std::string::npos);
  EXPECT_EQ(html.find("system clock"), std::string::npos);
  EXPECT_EQ(html.find("hundredths of a second"), std::string::npos) << "the program's clock rule";
  EXPECT_NE(html.find("first-in first-out"), std::string::npos);
  EXPECT_NE(html.find("0x9E3779B97F4A7C15"), std::string::npos) << "the seed rule";
  // Progress: "replication 1 done (rep-001, seed 5) ..."
  EXPECT_NE(err.find("(rep-001, seed 5)"), std::string::npos) << err;
  EXPECT_EQ(err.find("clock"), std::string::npos) << err;
}

// --show of a textbook sweep's laststat.rez: the report takes the model from
// the run.json beside the file; a file alone does not say its model.
TEST_F(TextbookTruthTest, AShownResultsFileSaysItsModelOnlyWhenARunRecordSaysIt) {
  std::string err;
  ASSERT_EQ(batch({"--model", "textbook", "--order", "fifo", "--seed", "1", "--from", "40", "--to", "41",
                   "--max-events", "50000", "--out", "run"},
                  err),
            0)
      << err;
  ASSERT_EQ(batch({"--show", "run/laststat.rez", "--report", "--out", "shown"}, err), 0) << err;
  std::string html = fileText("shown/report.html");
  EXPECT_NE(html.find("the textbook model"), std::string::npos);
  EXPECT_EQ(html.find("program's model"), std::string::npos);

  fs::create_directory("alone");
  fs::copy_file("run/laststat.rez", "alone/laststat.rez");
  ASSERT_EQ(batch({"--show", "alone/laststat.rez", "--report", "--out", "shown-alone"}, err), 0) << err;
  html = fileText("shown-alone/report.html");
  EXPECT_EQ(html.find("program's model"), std::string::npos);
  EXPECT_NE(html.find("model not recorded"), std::string::npos);
}

// A source that is on but sends one request in some 3000 time units has sent
// none (or too few for an interval) when the others are precise: the
// realization does not count as converged, its P and M are empty and named
// as without an interval, stdout says so, and replications leave it out of
// the mean rather than average a 0 with half-width 0.
TEST_F(TextbookTruthTest, ASourceWithoutEnoughRequestsHasNoEstimateAnywhere) {
  std::string err;
  testing::internal::CaptureStdout();
  int status = batch({"--model", "textbook", "--exact", "--sources", "100,0.001,92", "--from", "50", "--to", "50",
                      "--seed", "1", "--max-events", "300000", "--out", "out"},
                     err);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0) << err;
  const auto rows = csvRows("out/results.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(field(rows, 1, "end"), "capped") << "not converged while source 2 has no interval";
  EXPECT_NE(field(rows, 1, "noInterval").find("P2 M2"), std::string::npos) << field(rows, 1, "noInterval");
  if (field(rows, 1, "arrivals2") == "0") {
    EXPECT_EQ(field(rows, 1, "P2"), "");
    EXPECT_EQ(field(rows, 1, "M2"), "");
    EXPECT_EQ(occurrences(out, "(no requests)"), 2) << out;
  } else {
    EXPECT_EQ(occurrences(out, "(no interval)"), 2) << out;
  }
  EXPECT_EQ(out.find("0 ± 0"), std::string::npos) << out;
  EXPECT_EQ(occurrences(out, "inside") + occurrences(out, "OUTSIDE"), 4) << "sources 1 and 3: " << out;

  status = batch({"--model", "textbook", "--sources", "100,0.001,92", "--from", "50", "--to", "50", "--seed", "1",
                  "--max-events", "100000", "--replications", "2", "--out", "reps"},
                 err);
  ASSERT_EQ(status, 0) << err;
  const auto summary = csvRows("reps/summary.csv");
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(field(summary, 1, "P2"), "");
  EXPECT_EQ(field(summary, 1, "halfP2"), "");
  EXPECT_NE(field(summary, 1, "P1"), "");
}

// Last-in first-out under heavy load: M has no interval. results.csv names
// those values, the report's table says "no interval" instead of showing a
// plain number, and the chart's legend names their hollow grey marker.
TEST_F(TextbookTruthTest, AnMWithoutAnIntervalLooksLikeOne) {
  std::string err;
  ASSERT_EQ(batch({"--model", "textbook", "--seed", "1", "--from", "20", "--to", "25", "--step", "5", "--max-events",
                   "200000", "--report", "--out", "out"},
                  err),
            0)
      << err;
  const auto rows = csvRows("out/results.csv");
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(field(rows, i, "noInterval"), "M1 M2 M3");
    EXPECT_NE(field(rows, i, "M1"), "") << "the value is kept, marked";
  }
  const std::string html = fileText("out/report.html");
  EXPECT_EQ(occurrences(html, "<span class=\"bar\">no interval</span>"), 6) << "three M at two rates";
  EXPECT_NE(html.find("Hollow grey: no interval"), std::string::npos);
}

// A realization that saw n requests of a source and no refusal does not
// show P = 0: results.csv keeps the count and adds the 95% upper bound
// 1 - 0.05^(1/n), about 3/n; summary.csv gives the bound over all the
// replications' requests; the report names the bound's marker.
TEST_F(TextbookTruthTest, ZeroRefusalsGiveAnUpperBoundNotAZero) {
  std::string err;
  ASSERT_EQ(batch({"--model", "textbook", "--order", "fifo", "--seed", "1", "--from", "400", "--to", "400",
                   "--max-events", "30000", "--report", "--out", "out"},
                  err),
            0)
      << err;
  const auto rows = csvRows("out/results.csv");
  ASSERT_EQ(rows.size(), 2u);
  for (int k = 1; k <= 3; ++k) {
    const std::string n = std::to_string(k);
    SCOPED_TRACE("source " + n);
    ASSERT_EQ(field(rows, 1, "refusals" + n), "0");
    const double arrivals = std::stod(field(rows, 1, "arrivals" + n));
    const double bound = std::stod(field(rows, 1, "P" + n + "bound"));
    EXPECT_NEAR(bound, ruleOfThree(arrivals), 1e-12 * bound);
    EXPECT_NEAR(bound * arrivals, 3.0, 0.01);
    EXPECT_NE(field(rows, 1, "noInterval").find("P" + n), std::string::npos);
  }
  EXPECT_NE(fileText("out/report.html").find("upper bound"), std::string::npos);

  ASSERT_EQ(batch({"--model", "textbook", "--order", "fifo", "--seed", "1", "--from", "400", "--to", "400",
                   "--max-events", "30000", "--replications", "2", "--out", "reps"},
                  err),
            0)
      << err;
  double arrivals = 0;
  for (const char* rep : {"reps/rep-001/results.csv", "reps/rep-002/results.csv"}) {
    const auto one = csvRows(rep);
    ASSERT_EQ(field(one, 1, "refusals1"), "0");
    arrivals += std::stod(field(one, 1, "arrivals1"));
  }
  const auto summary = csvRows("reps/summary.csv");
  const double bound = std::stod(field(summary, 1, "P1bound"));
  EXPECT_NEAR(bound, ruleOfThree(arrivals), 1e-12 * bound);
}

// Replications with --exact: one table on stdout, per rate and source the
// mean ± half-width beside the exact value; summary.csv carries the exact
// values at the end of its rows; the report draws the exact line.
TEST_F(TextbookTruthTest, ReplicationsCompareTheirMeansWithTheExactValues) {
  std::string err;
  testing::internal::CaptureStdout();
  const int status = batch({"--model", "textbook", "--order", "fifo", "--replications", "3", "--exact", "--seed", "2",
                            "--from", "40", "--to", "50", "--step", "10", "--max-events", "200000", "--report",
                            "--out", "out"},
                           err);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0) << err;
  const std::vector<std::string> lines = split(out, '\n');
  ASSERT_EQ(lines.size(), 1u + 2 * 3 + 1) << out;  // a header, two rates of three sources, the last line feed
  EXPECT_EQ(occurrences(out, "rate"), 1) << "one table, not one per replication";
  EXPECT_EQ(occurrences(out, "inside") + occurrences(out, "OUTSIDE"), 2 * 3 * 2) << out;

  EXPECT_EQ(occurrences(fileText("out/report.html"), "<span class=\"exact\">"), 2 * 6) << "every cell, exact";
  const auto summary = csvRows("out/summary.csv");
  ASSERT_EQ(summary.size(), 3u);
  const std::vector<std::string> tail(summary[0].end() - 6, summary[0].end());
  EXPECT_EQ(tail, (std::vector<std::string>{"P1exact", "P2exact", "P3exact", "M1exact", "M2exact", "M3exact"}));
  EXPECT_EQ(std::vector<std::string>(summary[0].begin(), summary[0].begin() + 3),
            (std::vector<std::string>{"rate", "P1", "P2"}))
      << "the existing columns keep their places";
  for (std::size_t i = 1; i <= 2; ++i) {
    TextbookModel model = defaultTextbookModel(30.0 + 10.0 * static_cast<double>(i));
    model.order = QueueOrder::fifo;
    const ExactSolution exact = exactOf(model);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(std::stod(field(summary, i, "P" + std::to_string(k) + "exact")), exact.P[k]);
      EXPECT_EQ(std::stod(field(summary, i, "M" + std::to_string(k) + "exact")), exact.M[k]);
    }
  }
}

// --arrival-rates holds the arrival rates whatever the shape: the phase
// rate is the arrival rate times the shape. It goes with the textbook model
// only and not with --sources.
TEST_F(TextbookTruthTest, ArrivalRatesAreHeldWhateverTheShape) {
  const BatchRequest six = parsed({"--model", "textbook", "--shape", "6", "--arrival-rates", "30,31,32"});
  ASSERT_EQ(six.command, BatchCommand::runSweep) << six.text;
  EXPECT_EQ(six.options.params.sourceRate[1].value(), 180.0);
  EXPECT_EQ(six.options.params.sourceRate[3].value(), 192.0);
  const BatchRequest one = parsed({"--model", "textbook", "--shape", "1", "--arrival-rates", "30,31,32"});
  EXPECT_EQ(one.options.params.sourceRate[2].value(), 31.0);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--model", "textbook", "--arrival-rates", "30,31,32", "--sources", "1,2,3"},
        std::vector<std::string>{"--arrival-rates", "30,31,32"}}) {
    const BatchRequest refused = parsed(args);
    EXPECT_EQ(refused.command, BatchCommand::refuse);
    EXPECT_NE(refused.text.find("--arrival-rates"), std::string::npos) << refused.text;
  }
  EXPECT_NE(parsed({"--help"}).text.find("phase rate"), std::string::npos);

  std::string err;
  testing::internal::CaptureStdout();
  ASSERT_EQ(batch({"--model", "textbook", "--exact-only", "--shape", "1", "--arrival-rates", "10,10,20", "--from", "50",
                   "--to", "60", "--step", "10", "--report", "--out", "out"},
                  err),
            0)
      << err;
  testing::internal::GetCapturedStdout();
  const nlohmann::json run = jsonOf("out/run.json");
  EXPECT_EQ(run["arrivalRates"], nlohmann::json::parse("[10, 10, 20]"));
  EXPECT_EQ(run["sources"], nlohmann::json::parse("[10, 10, 20]"));
  EXPECT_EQ(run["offeredLoad"], nlohmann::json::parse("[0.8, 0.6666666666666666]"));
  const std::string html = fileText("out/report.html");
  EXPECT_NE(html.find("Arrival rates"), std::string::npos);
  EXPECT_NE(html.find("Offered load"), std::string::npos);
  EXPECT_NE(html.find("phase rate"), std::string::npos);
}

// --exact-only describes a calculation: no realizations, seed, cap or
// precision, a table of exact values only, the same table on stdout; and up
// to 1000 device rates, without laststat.rez and the screen charts past 20.
TEST_F(TextbookTruthTest, ExactOnlyIsACalculationOfUpToAThousandRates) {
  std::string err;
  testing::internal::CaptureStdout();
  int status = batch({"--model", "textbook", "--exact-only", "--from", "20", "--to", "40", "--step", "10", "--report",
                      "--out", "out"},
                     err);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0) << err;
  const std::string html = fileText("out/report.html");
  for (const char* absent : {"Realizations", "Event cap", "Precision", "capped", "Seed", "–"}) {
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(html.find("Method"), std::string::npos);
  EXPECT_EQ(split(out, '\n').size(), 1u + 3 * 3 + 1) << out;
  EXPECT_NE(out.find("0.7944"), std::string::npos) << "P1 at 20, as the README lists it";

  testing::internal::CaptureStdout();
  status = batch({"--model", "textbook", "--order", "fifo", "--exact-only", "--from", "11", "--to", "1010", "--out",
                  "many"},
                 err);
  out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0) << err;
  EXPECT_EQ(csvRows("many/results.csv").size(), 1u + 1000);
  EXPECT_FALSE(fs::exists("many/chart-P1.png"));
  EXPECT_FALSE(fs::exists("many/laststat.rez"));

  // A value below a double's range says so in the report and on stdout, not 0.
  testing::internal::CaptureStdout();
  status = batch({"--model", "textbook", "--order", "fifo", "--exact-only", "--capacity", "64", "--from", "1000", "--to",
                  "1000", "--report", "--out", "tiny"},
                 err);
  out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0) << err;
  EXPECT_EQ(occurrences(fileText("tiny/report.html"), "<td><span>&lt;1e-290</span>"), 3) << "P of the three sources";
  EXPECT_EQ(occurrences(out, "<1e-290"), 3) << out;

  const BatchRequest tooMany = parsed({"--model", "textbook", "--exact-only", "--from", "11", "--to", "1011"});
  EXPECT_EQ(tooMany.command, BatchCommand::refuse);
  EXPECT_NE(tooMany.text.find("1000"), std::string::npos) << tooMany.text;
  EXPECT_EQ(parsed({"--model", "textbook", "--from", "11", "--to", "40"}).command, BatchCommand::refuse)
      << "a simulated sweep keeps its 20";
}

}  // namespace
