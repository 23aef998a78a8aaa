// The study report's comparisons: per value of a varied parameter, the
// mean over the sources and over the scenarios with that value; and its
// sections stop at kReportSections.
#include "batch/studies/study_report.h"

#include <gtest/gtest.h>

namespace {

// A summary of one device rate whose three sources have the given mean P
// (and M = P / 10); a source with NaN was never recomputed.
ReplicationSummary summaryOf(double rate, double p1, double p2, double p3) {
  ReplicationSummary summary{};
  summary.replications = 2;
  summary.count = 1;
  summary.step[1].rate = rate;
  const double p[3] = {p1, p2, p3};
  for (int k = 1; k <= 3; ++k) {
    if (std::isnan(p[k - 1])) continue;
    addValue(p[k - 1], summary.step[1].P[k]);
    addValue(p[k - 1], summary.step[1].P[k]);
    addValue(p[k - 1] / 10, summary.step[1].M[k]);
    addValue(p[k - 1] / 10, summary.step[1].M[k]);
  }
  return summary;
}

TEST(StudyReport, ComparisonsAverageOverSourcesAndScenarios) {
  Study study;
  std::string problem;
  ASSERT_TRUE(parseStudy("s.json", R"({"name": "n", "seed": 1, "model": "textbook", "capacity": [2, 4],
                                       "order": ["lifo", "fifo"]})",
                         study, problem))
      << problem;
  StudyReport report;
  beginStudyReport(study, report);
  ASSERT_EQ(report.varied.size(), 2u);  // capacity and order
  EXPECT_EQ(report.varied[0].field, kStudyCapacity);
  // Scenarios 1..4: (2, lifo), (2, fifo), (4, lifo), (4, fifo).
  const double p[4][3] = {{0.1, 0.2, 0.3}, {0.3, 0.4, 0.5}, {0.5, 0.6, 0.7}, {0.7, 0.8, NAN}};
  for (int s = 1; s <= 4; ++s) {
    Scenario scenario;
    scenarioAt(study, s, scenario);
    addScenarioToReport(scenario, summaryOf(20, p[s - 1][0], p[s - 1][1], p[s - 1][2]), {}, report);
  }
  const auto mean = [&](int varied, int value) {
    const auto& sums = report.varied[static_cast<std::size_t>(varied)].byValue[static_cast<std::size_t>(value)].at(20);
    return std::make_pair(sums.first.sum / static_cast<double>(sums.first.count),
                          sums.second.sum / static_cast<double>(sums.second.count));
  };
  // capacity 2: (0.1 + 0.2 + 0.3 + 0.3 + 0.4 + 0.5) / 6 = 0.3; capacity 4:
  // (0.5 + 0.6 + 0.7 + 0.7 + 0.8) / 5 = 0.66, the source never recomputed left out.
  EXPECT_NEAR(mean(0, 0).first, 0.3, 1e-15);
  EXPECT_NEAR(mean(0, 1).first, 0.66, 1e-15);
  EXPECT_NEAR(mean(0, 1).second, 0.066, 1e-15);
  // lifo: (0.1 + 0.2 + 0.3 + 0.5 + 0.6 + 0.7) / 6 = 0.4; fifo: (0.3 + 0.4 + 0.5 + 0.7 + 0.8) / 5 = 0.54.
  EXPECT_NEAR(mean(1, 0).first, 0.4, 1e-15);
  EXPECT_NEAR(mean(1, 1).first, 0.54, 1e-15);
  ASSERT_EQ(report.sections.size(), 4u);
  EXPECT_EQ(report.sections[3].data.rows.size(), 1u);
  EXPECT_TRUE(std::isnan(report.sections[3].data.rows[0].P[3].value));
  EXPECT_NEAR(report.sections[3].data.rows[0].P[1].value, 0.7, 1e-15);
}

TEST(StudyReport, SectionsStopAtTheirLimit) {
  Study study;
  std::string problem;
  ASSERT_TRUE(parseStudy("s.json", R"({"name": "n", "seed": 1, "maxEvents": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
      11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,
      38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52]})",
                         study, problem))
      << problem;
  StudyReport report;
  beginStudyReport(study, report);
  for (int s = 1; s <= 52; ++s) {
    Scenario scenario;
    scenarioAt(study, s, scenario);
    addScenarioToReport(scenario, summaryOf(20, 0.1, 0.2, 0.3), {}, report);
  }
  EXPECT_EQ(report.sections.size(), static_cast<std::size_t>(kReportSections));
  EXPECT_EQ(report.sectionsLeftOut, 52 - kReportSections);
  EXPECT_EQ(report.varied[0].byValue.size(), 52u);  // every scenario is in the comparison
  std::string html;
  formatStudyReportHtml(report, html);
  EXPECT_NE(html.find("2 more scenarios are not shown here"), std::string::npos);
}

}  // namespace
