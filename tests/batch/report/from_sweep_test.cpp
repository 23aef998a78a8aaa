// The report of one sweep and of a saved results file: P's bar from its own
// precision measure, no bar for M, capped steps, and what was run; and the
// number texts of the table.
#include "batch/report/from_sweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "batch/exact_values.h"
#include "batch/report/table.h"

namespace {

void fill(ResultsTable& table, BatchSteps& steps) {
  table = ResultsTable{};
  steps = BatchSteps{};
  table.count = 2;
  const double rates[2] = {20, 25};
  for (int i = 1; i <= 2; ++i) {
    table.rate[i] = rates[i - 1];
    for (int k = 1; k <= 3; ++k) {
      table.P[i][k] = 0.5 + 0.1 * k - 0.2 * i;
      table.M[i][k] = 0.1 * k;
      steps.step[i].relErrP[k] = 0.08;
      steps.step[i].relErrM[k] = 0.05;
      steps.step[i].statsUpdated[k] = true;
      steps.step[i].arrivals[k] = 100;
      steps.step[i].refusals[k] = 10;
    }
  }
  steps.recorded = true;
  steps.step[2].capped = true;
  steps.capped = 1;
}

TEST(ReportFromSweep, BarOfPFromItsPrecisionMeasureNoneForM) {
  ResultsTable table;
  BatchSteps steps;
  fill(table, steps);
  // A source with no refusal: P 0 and relErrP 10, so no bar to speak of.
  table.P[1][3] = 0.0;
  steps.step[1].relErrP[3] = 10.0;
  BatchOptions options{};
  options.params.sourceRate[1] = 100;
  options.params.sourceRate[2] = 101;
  options.params.sourceRate[3] = 92;
  options.params.rateFrom = 20;
  options.params.rateTo = 25;
  options.params.rateStep = 5;
  options.clockFixed = true;
  options.clock = TimeOfDay{12, 34, 56, 78};
  ReportData data;
  reportFromSweep(options, table, steps, data);

  EXPECT_EQ(data.title, "Sources 100, 101, 92 · the program's model");
  ASSERT_EQ(data.rows.size(), 2u);
  for (int i = 1; i <= 2; ++i) {
    const ReportRow& row = data.rows[i - 1];
    EXPECT_EQ(row.rate, table.rate[i].value());
    EXPECT_EQ(row.replications, 1);
    EXPECT_EQ(row.capped, i == 2 ? 1 : 0);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(row.P[k].value, table.P[i][k].value());
      EXPECT_DOUBLE_EQ(row.P[k].halfWidth, table.P[i][k].value() * steps.step[i].relErrP[k].value());
      EXPECT_EQ(row.M[k].value, table.M[i][k].value());
      EXPECT_TRUE(std::isnan(row.M[k].halfWidth));
      EXPECT_TRUE(std::isnan(row.P[k].exact));
    }
  }
  EXPECT_EQ(data.rows[0].P[3].halfWidth, 0.0);

  // A capped realization that never recomputed source 2 holds the previous
  // rate's values for it: no point, and the facts say where.
  steps.step[2].statsUpdated[2] = false;
  reportFromSweep(options, table, steps, data);
  EXPECT_TRUE(std::isnan(data.rows[1].P[2].value));
  EXPECT_TRUE(std::isnan(data.rows[1].M[2].value));
  EXPECT_TRUE(std::isfinite(data.rows[1].P[1].value));
  bool staleNamed = false;
  for (const auto& [label, value] : data.facts) staleNamed |= value == "rate 25, source 2";
  EXPECT_TRUE(staleNamed);
  bool clockNamed = false;
  for (const auto& [label, value] : data.facts) {
    if (label == "Clock") clockNamed = value.find("12:34:56.78") != std::string::npos;
    if (label == "Realizations") {
      EXPECT_EQ(value, "2 (1 capped)");
    }
  }
  EXPECT_TRUE(clockNamed);
}

// The textbook engine's measures are relative 95% half-widths of P and of M,
// 10 while there is none; the exact values of --exact go beside them.
TEST(ReportFromSweep, TextbookSweepHasIntervalsForBothAndTheExactValues) {
  ResultsTable table;
  BatchSteps steps;
  fill(table, steps);
  steps.step[1].relErrM[2] = 10.0;  // M of source 2 has no interval yet
  steps.step[2].relErrP[1] = 10.0;  // nor P of source 1 at the second rate
  ExactSweep exact{};
  exact.count = 2;
  exact.rate.resize(3);
  exact.step.resize(3);
  for (int i = 1; i <= 2; ++i) {
    for (int k = 1; k <= 3; ++k) {
      exact.step[i].P[k] = 0.01 * i + 0.1 * k;
      exact.step[i].M[k] = 0.001 * i + 0.01 * k;
    }
  }
  steps.exact = &exact;
  BatchOptions options{};
  options.params.sourceRate[1] = 100;
  options.params.sourceRate[2] = 101;
  options.params.sourceRate[3] = 92;
  options.model = SweepModel::textbook;
  options.textbook = defaultTextbookSettings();
  ReportData data;
  reportFromSweep(options, table, steps, data);

  EXPECT_EQ(data.title, "Sources 100, 101, 92 · the textbook model");
  ASSERT_EQ(data.rows.size(), 2u);
  for (int i = 1; i <= 2; ++i) {
    const ReportRow& row = data.rows[i - 1];
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE(testing::Message() << "step " << i << " source " << k);
      if (i == 2 && k == 1) {
        EXPECT_TRUE(std::isnan(row.P[k].halfWidth));
      } else {
        EXPECT_DOUBLE_EQ(row.P[k].halfWidth, table.P[i][k].value() * steps.step[i].relErrP[k].value());
      }
      if (i == 1 && k == 2) {
        EXPECT_TRUE(std::isnan(row.M[k].halfWidth));
      } else {
        EXPECT_DOUBLE_EQ(row.M[k].halfWidth, table.M[i][k].value() * steps.step[i].relErrM[k].value());
      }
      EXPECT_EQ(row.P[k].exact, exact.step[i].P[k]);
      EXPECT_EQ(row.M[k].exact, exact.step[i].M[k]);
    }
  }
  bool modelNamed = false;
  for (const auto& [label, value] : data.facts) {
    if (label == "Model") modelNamed = value.find("last-in first-out") != std::string::npos;
  }
  EXPECT_TRUE(modelNamed);
}

TEST(ReportFromSweep, SavedFileHasNoBars) {
  ResultsTable table;
  BatchSteps steps;
  fill(table, steps);
  ReportData data;
  reportFromResultsFile("out/laststat.rez", table, data);
  ASSERT_EQ(data.rows.size(), 2u);
  for (const ReportRow& row : data.rows) {
    EXPECT_EQ(row.capped, 0);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_TRUE(std::isfinite(row.P[k].value));
      EXPECT_TRUE(std::isnan(row.P[k].halfWidth));
      EXPECT_TRUE(std::isnan(row.M[k].halfWidth));
    }
  }
  EXPECT_NE(data.title.find("out/laststat.rez"), std::string::npos);
}

TEST(ReportTable, NumberTexts) {
  struct Case {
    ReportValue value;
    const char* text;
    const char* bar;
    const char* exact;
  };
  const Case cases[] = {
      {{0.691176470588, 0.0673, NAN}, "0.691", "± 0.067", ""},       // the bar's second digit sets the place
      {{0.691176470588, 0.0098, NAN}, "0.6912", "± 0.0098", ""},
      {{0.1668, NAN, NAN}, "0.1668", "", ""},                        // no bar: four digits
      {{0.0763318, NAN, 0.07512345}, "0.07633", "", "exact 0.07512"},
      {{1234.5, 250, NAN}, "1234", "± 250", ""},                      // no decimals for a wide bar
      {{0, 0, NAN}, "0", "", ""},
      {{NAN, NAN, 0.5}, "–", "", "exact 0.5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReportCell cell;
    formatReportCell(c.value, true, cell);
    EXPECT_EQ(cell.value, c.text);
    EXPECT_EQ(cell.bar, c.bar);
    EXPECT_EQ(cell.exact, c.exact);
  }
  ReportCell cell;
  formatReportCell({0.5, 0.1, 0.45}, false, cell);
  EXPECT_EQ(cell.value, "0.4500") << "exact values only: they are the values";
  EXPECT_EQ(cell.exact, "");
  // A value without an interval, and a P of no refusal with its bound.
  ReportValue marked{0.0489, NAN, NAN};
  marked.noInterval = true;
  formatReportCell(marked, true, cell);
  EXPECT_EQ(cell.value, "0.04890");
  EXPECT_EQ(cell.bar, "no interval");
  ReportValue bounded{0, 0, NAN};
  bounded.bound = 0.000299;
  formatReportCell(bounded, true, cell);
  EXPECT_EQ(cell.value, "0");
  EXPECT_EQ(cell.bar, "below 0.00030 (95%)");
}

}  // namespace
