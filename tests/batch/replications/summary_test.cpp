// The summary of replications on a small fixture: three replications of a
// two-rate sweep, read from their results.csv texts, give the means and
// t-intervals worked out by hand, the capped counts, and report rows with
// the same bars; one replication gives no interval; a replication at other
// rates and a text that is not a results table are refused.
#include "batch/replications/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "batch/batch_steps.h"
#include "batch/export/csv.h"
#include "batch/replications/report.h"
#include "batch/replications/result.h"

namespace {

// A results.csv with the columns the summary reads among others it does
// not, in another order than the export's.
std::string resultsCsv(const std::vector<std::string>& rows) {
  // Thirteen columns, with events ahead of rate and relErrM1 between the errors and the end, so a
  // parser that went by position rather than by header name would take the wrong fields. With no
  // rows the text is the header alone.
  std::string csv = "events,rate,P1,P2,P3,M1,M2,M3,relErrP1,relErrP2,relErrP3,relErrM1,end\n";
  for (const std::string& row : rows) csv += row + "\n";
  return csv;
}

// The fixture. P of source 1 at rate 20 is 0.25, 0.5, 0.75: mean 0.5,
// s = 0.25. M of source 3 at rate 21 is 1, 1, 4: mean 2, s = sqrt(3).
// Replication 2 is capped at rate 21; replication 3 never recomputed
// source 2 there, so its values are empty and left out.
const std::vector<std::string> kReplications[3] = {
    {"10,20,0.25,0.5,0,0.125,1,2,0.1,0.05,10,0.01,converged", "11,21,0.5,0.25,0.5,0.5,2,1,0.08,0.08,0.08,0,converged"},
    {"12,20,0.5,0.5,0,0.125,1,2,0.09,0.06,10,0.01,converged", "13,21,0.5,0.25,0.5,0.5,2,1,0.08,0.08,0.08,0,capped"},
    {"14,20,0.75,0.5,0,0.125,1,2,0.08,0.07,10,0.01,converged", "15,21,0.5,,0.5,0.5,,4,0.08,,0.08,0,converged"},
};

// The t quantiles in closed form for 1 and 2 degrees of freedom.
const double kT1 = std::tan(0.475 * 3.14159265358979323846);
// With 2 degrees of freedom the two-sided 95% quantile is sqrt(2q² / (1 − q²)) for q = 0.95, so q²
// = 0.9025 and the result is about 4.303. The tangent above gives about 12.706 for 1 degree.
const double kT2 = std::sqrt(2 * 0.9025 / (1 - 0.9025));

// Feeds the first `replications` fixture entries through the parser and into one summary, in
// order. The argument must be 1 to 3, the size of the fixture array. The checks are EXPECT because
// gtest's ASSERT needs a function returning void.
ReplicationSummary summaryOf(int replications) {
  ReplicationSummary summary{};
  for (int r = 0; r < replications; ++r) {
    ReplicationResult result;
    std::string problem;
    EXPECT_TRUE(parseReplicationCsv(resultsCsv(kReplications[r]), result, problem)) << problem;
    EXPECT_TRUE(addReplication(result, summary, problem)) << problem;
  }
  return summary;
}

// Splits at bare commas with no handling of quotes, which is enough for numeric fields. Empty
// fields are kept, so column indices stay right where a value is missing.
std::vector<std::vector<std::string>> rowsOf(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> fields;
    const std::string line = csv.substr(start, end - start);
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1) {
      fields.push_back(line.substr(from, comma - from));
    }
    // The piece after the last comma, pushed even when empty: n commas always give n + 1 fields.
    fields.push_back(line.substr(from));
    rows.push_back(fields);
  }
  // `start` is one past the last line feed here. Text after it would not have become a row, so
  // this check is what notices it.
  EXPECT_EQ(start, csv.size()) << "the last row ends with a line feed";
  return rows;
}

TEST(ReplicationSummaryTest, MeansIntervalsAndCapsOfThreeReplications) {
  const ReplicationSummary summary = summaryOf(3);
  std::string csv;
  formatSummaryCsv(summary, nullptr, csv);
  const auto rows = rowsOf(csv);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"rate", "P1", "P2", "P3", "M1", "M2", "M3", "halfP1", "halfP2",
                                               "halfP3", "halfM1", "halfM2", "halfM3", "replications", "capped",
                                               "stale"}));
  // Indices into a row: 0 rate, 1–3 P, 4–6 M, 7–9 and 10–12 their half-widths, 13 replications, 14
  // capped, 15 stale.
  const std::vector<std::string>& r20 = rows[1];
  const std::vector<std::string>& r21 = rows[2];
  EXPECT_EQ(r20[0], "20");
  EXPECT_EQ(r21[0], "21");
  // Rate 20: P1 0.25, 0.5, 0.75 -> mean 0.5, half-width t2 * 0.25 / sqrt(3);
  // the other columns are equal in all three, so their interval is 0.
  EXPECT_EQ(r20[1], "0.5");
  EXPECT_NEAR(std::stod(r20[7]), kT2 * 0.25 / std::sqrt(3.0), 1e-15);
  // The end iterator is exclusive, so this covers fields 2 to 6, P2 to M3; the next check covers 8
  // to 12, their half-widths.
  EXPECT_EQ((std::vector<std::string>(r20.begin() + 2, r20.begin() + 7)),
            (std::vector<std::string>{"0.5", "0", "0.125", "1", "2"}));
  EXPECT_EQ((std::vector<std::string>(r20.begin() + 8, r20.begin() + 13)),
            (std::vector<std::string>{"0", "0", "0", "0", "0"}));
  // Rate 21: M3 1, 1, 4 -> mean 2, s^2 = (1 + 1 + 4) / 2 = 3.
  EXPECT_EQ(r21[6], "2");
  // s = sqrt(3) and the sqrt(3) of three replications cancel, leaving the quantile itself, about
  // 4.303.
  EXPECT_NEAR(std::stod(r21[12]), kT2 * std::sqrt(3.0) / std::sqrt(3.0), 1e-14);
  EXPECT_EQ(r20[13], "3");
  EXPECT_EQ(r20[14], "0");
  EXPECT_EQ(r21[14], "1") << "replication 2 was capped at rate 21";
  EXPECT_EQ(r20[15], "0");
  // Replication 3 lacks both P2 and M2 at this rate, yet the pair counts as one stale source, not
  // two.
  EXPECT_EQ(r21[15], "1") << "source 2 of replication 3";
  EXPECT_EQ(summary.step[2].P[2].count, 2) << "the stale value is left out";
  EXPECT_EQ(summary.step[2].M[2].count, 2);
  EXPECT_EQ(r21[2], "0.25");
  // The mean is (2 + 2) / 2 = 2; counting the empty field as 0 would give 4 / 3.
  EXPECT_EQ(r21[5], "2") << "M2 of the two that recomputed it, not an empty value taken as 0";

  // The report rows carry the same values and bars.
  ReportData report;
  BatchOptions options{};
  // One more than the summary holds, so that the report has a failed replication to mention.
  options.replications = 4;
  options.params.sourceRate[1] = 100;
  options.params.sourceRate[2] = 101;
  options.params.sourceRate[3] = 92;
  reportFromReplications(options, 4529678, summary, report);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(report.title.rfind("Sources 100, 101, 92", 0), 0u) << report.title;
  bool namesTheFailed = false;
  bool namesTheFirstClock = false;
  for (const auto& [label, value] : report.facts) {
    namesTheFailed |= label == "Replications" && value == "4 (1 failed, left out)";
    namesTheFirstClock |= label == "Clocks" && value.find("12:34:56.78") != std::string::npos;
  }
  EXPECT_TRUE(namesTheFailed) << "three of four in the summary";
  EXPECT_TRUE(namesTheFirstClock);
  ASSERT_EQ(report.rows.size(), 2u);
  EXPECT_EQ(report.rows[0].rate, 20);
  EXPECT_EQ(report.rows[0].P[1].value, 0.5);
  // Report rows count from 0 and summary steps from 1, so rows[0] is step[1]. Exact equality holds
  // only if the report takes its bar from the same computation.
  EXPECT_EQ(report.rows[0].P[1].halfWidth, halfWidth95(summary.step[1].P[1]));
  EXPECT_EQ(report.rows[1].M[3].value, 2);
  EXPECT_NEAR(report.rows[1].M[3].halfWidth, kT2, 1e-14);
  EXPECT_TRUE(std::isnan(report.rows[1].M[3].exact));
  EXPECT_EQ(report.rows[1].replications, 3);
  EXPECT_EQ(report.rows[1].capped, 1);
  EXPECT_NE(report.barMeaning.find("95%"), std::string::npos) << report.barMeaning;
}

TEST(ReplicationSummaryTest, TwoReplicationsTakeTheWiderQuantile) {
  const ReplicationSummary summary = summaryOf(2);
  // Rate 20, P1: 0.25 and 0.5 -> mean 0.375, s = 0.25 / sqrt(2), half-width t1 * 0.25 / 2.
  EXPECT_EQ(summary.step[1].P[1].mean, 0.375);
  // s / sqrt(2) is 0.25 / 2 = 0.125, so the half-width is about 12.706 × 0.125 = 1.588.
  EXPECT_NEAR(halfWidth95(summary.step[1].P[1]), kT1 * 0.125, 1e-13);
}

TEST(ReplicationSummaryTest, OneReplicationHasNoIntervalAndItsOwnPrecisionAsPsBar) {
  const ReplicationSummary summary = summaryOf(1);
  std::string csv;
  formatSummaryCsv(summary, nullptr, csv);
  const auto rows = rowsOf(csv);
  ASSERT_EQ(rows.size(), 3u);
  // The six half-widths are empty, not "0": a zero would claim an interval of no width, as for the
  // equal columns of three replications.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"20", "0.25", "0.5", "0", "0.125", "1", "2", "", "", "", "", "", "",
                                               "1", "0", "0"}));

  ReportData report;
  BatchOptions options{};
  options.replications = 1;
  reportFromReplications(options, 0, summary, report);
  ASSERT_EQ(report.rows.size(), 2u);
  // relErrP is relative to P: the bar of P1 at rate 20 is 0.1 × 0.25.
  EXPECT_NEAR(report.rows[0].P[1].halfWidth, 0.025, 1e-12);
  EXPECT_EQ(report.rows[0].P[3].halfWidth, 0) << "P = 0: relErrP 10 × 0";
  // The table's relErrM1 column does not turn into a bar, not even for source 1.
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(std::isnan(report.rows[0].M[k].halfWidth)) << k;
  EXPECT_EQ(report.rows[0].replications, 1);
}

TEST(ReplicationSummaryTest, AReplicationAtOtherRatesIsLeftOut) {
  ReplicationSummary summary = summaryOf(2);
  const struct {
    std::vector<std::string> rows;
    const char* says;
  } cases[] = {
      {{kReplications[0][0]}, "1 steps where the others have 2"},
      {{kReplications[0][0], "11,22,0.5,0.25,0.5,0.5,2,1,0.08,0.08,0.08,0,converged"}, "step 2 is at rate 22"},
  };
  for (const auto& c : cases) {
    ReplicationResult result;
    std::string problem;
    // Both tables parse on their own; the refusal has to come from comparing them with the
    // summary.
    ASSERT_TRUE(parseReplicationCsv(resultsCsv(c.rows), result, problem)) << problem;
    EXPECT_FALSE(addReplication(result, summary, problem));
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
  // The second case agrees at step 1 and differs only at step 2. Adding values while still
  // comparing would leave a count of 3 here, so the rates must be checked before anything is
  // added.
  EXPECT_EQ(summary.replications, 2);
  EXPECT_EQ(summary.step[1].P[1].count, 2);
}

TEST(ReplicationResultTest, WhatIsNotAResultsTableIsRefused) {
  std::string twentyOne;
  // One row more than the 20 steps a table may hold.
  for (int i = 0; i < 21; ++i) twentyOne += kReplications[0][0] + "\n";
  const struct {
    std::string csv;
    const char* says;
  } cases[] = {
      {"", "empty"},
      {"rate,P1,P2,P3,M1,M2,M3,relErrP1,relErrP2,end\n20,0,0,0,0,0,0,0,0,converged\n", "no column relErrP3"},
      {resultsCsv({}), "no steps"},
      {resultsCsv({"10,20,0.25"}), "line 2 has 3 fields, not 13"},
      {resultsCsv({"10,20,x,0.5,0,0.125,1,2,0.1,0.05,10,0.01,converged"}), "line 2 does not read"},
      {resultsCsv({"10,20,,0.5,0,0.125,1,2,0.1,0.05,10,0.01,converged"}), "line 2 does not read"},
      {resultsCsv({"10,20,0.25,0.5,0,0.125,1,2,0.1,0.05,10,0.01,stopped"}), "line 2 does not read"},
      {resultsCsv({"10,20,0.25,,0,0.125,1,2,0.1,0.05,10,0.01,converged"}), "line 2 does not read"},
      {resultsCsv({}) + twentyOne, "more than 20 steps"},
  };
  for (const auto& c : cases) {
    ReplicationResult result;
    std::string problem;
    EXPECT_FALSE(parseReplicationCsv(c.csv, result, problem)) << c.csv;
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
  std::string problem;
  ReplicationResult result;
  EXPECT_FALSE(readReplicationFile("no/such/results.csv", result, problem));
  EXPECT_NE(problem.find("no/such/results.csv"), std::string::npos) << problem;
}

// The export's text of awkward stored reals reads back as the very bits.
TEST(ReplicationResultTest, TheExportsTextReadsBackBitForBit) {
  ResultsTable table{};
  BatchSteps steps{};
  steps.recorded = true;
  table.count = 2;
  // Magnitudes run from 1e-9 to about 6.7 million, so a fixed number of decimals would lose bits.
  // They go into P as well, so the test also relies on the parser not limiting P to 1.
  const Extended values[] = {0.7L, 1.0L / 3, 2.0L / 3e-7L, 123456.789L, 1e-9L, 0.1L};
  for (int i = 1; i <= 2; ++i) {
    table.rate[i] = values[i] * 100;
    for (int k = 1; k <= 3; ++k) {
      // The index formulas shift the values between columns, so a mix-up of columns or sources
      // shows as a wrong number. M gets each of the six once.
      table.P[i][k] = values[(i + k) % 6];
      table.M[i][k] = values[(i + 2 * k) % 6] / 7;
      steps.step[i].relErrP[k] = values[(i * k) % 6] / 3;
    }
  }
  steps.step[2].capped = true;
  for (int i = 1; i <= 2; ++i) {
    // Source 3 at step 2 is the one stale pair.
    for (int k = 1; k <= 3; ++k) steps.step[i].statsUpdated[k] = !(i == 2 && k == 3);
  }
  std::string csv;
  formatResultsCsv(table, steps, csv);
  ReplicationResult result;
  std::string problem;
  ASSERT_TRUE(parseReplicationCsv(csv, result, problem)) << problem;
  ASSERT_EQ(result.count, 2);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(result.step[i].rate.value(), table.rate[i].value());
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(result.step[i].fresh[k], !(i == 2 && k == 3)) << i << k;
      // A stale source has no values in the text to compare with the table.
      if (!result.step[i].fresh[k]) continue;
      // EXPECT_EQ, not EXPECT_NEAR: a difference in the last bit must fail.
      EXPECT_EQ(result.step[i].P[k].value(), table.P[i][k].value()) << i << k;
      EXPECT_EQ(result.step[i].M[k].value(), table.M[i][k].value()) << i << k;
      EXPECT_EQ(result.step[i].relErrP[k].value(), steps.step[i].relErrP[k].value()) << i << k;
    }
  }
  EXPECT_FALSE(result.step[1].capped);
  EXPECT_TRUE(result.step[2].capped);
}

}  // namespace
