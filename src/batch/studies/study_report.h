// The report of a study (--report with a run, --merge or --slurm):
// report.html and report.pdf in the study's folder, with what was studied,
// a comparison chart of P and of M for every parameter the study varies
// (one line per value, the mean over the sources and over the scenarios
// with that value), and a section per scenario with its two charts as the
// replications' report draws them. It is built as the merge walks the
// scenarios; the comparisons keep sums per value and device rate only, and
// the sections stop after the first kReportSections scenarios with rows
// (study.csv holds every one).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "batch/replications/summary.h"
#include "batch/replications/variant_summary.h"
#include "batch/report/report_data.h"
#include "batch/studies/units.h"

constexpr int kReportSections = 50;

struct ScenarioSection {
  std::string heading;     // "Scenario 3 · 5f163fec77b1"
  std::string parameters;  // "textbook model, sources 100, 101, 92, ..."
  ReportData data;
};

struct MeanSums {
  double sum = 0;
  long long count = 0;
};

// One varied parameter: per value, per device rate, the sums of P and M.
struct VariedParameter {
  int field;
  std::vector<std::string> values;
  std::vector<std::map<double, std::pair<MeanSums, MeanSums>>> byValue;
};

struct StudyReport {
  std::string name;
  std::vector<std::pair<std::string, std::string>> facts;
  std::vector<ScenarioSection> sections;
  std::int64_t sectionsLeftOut = 0;
  std::vector<VariedParameter> varied;
};

void beginStudyReport(const Study& study, StudyReport& report);
// Adds a scenario with its summary and, where asked, its exact values
// (per step, P1..P3 and M1..M3 as texts).
void addScenarioToReport(const Scenario& scenario, const ReplicationSummary& summary,
                         const std::vector<std::vector<std::string>>& exact, StudyReport& report);
// The same for a model file's variant (its exact values per step:
// P1..Pn, M1..Mn, T1..Tn, U as texts); its section's charts draw every
// source, and with `displacing` (a full buffer displaces a waiting
// request) say that P counts the displaced too.
void addVariantScenarioToReport(const Scenario& scenario, const VariantSummary& summary,
                                const std::vector<std::vector<std::string>>& exact, bool displacing,
                                StudyReport& report);
// The page, and the PDF, each written whole into the current folder.
void formatStudyReportHtml(const StudyReport& report, std::string& html);
void renderStudyReportPdf(const StudyReport& report, std::string& pdf);
bool writeStudyReport(const StudyReport& report, std::string& problem);
