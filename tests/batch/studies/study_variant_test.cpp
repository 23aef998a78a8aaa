// A study whose scenarios are model files' variants: the file named
// relative to the study file, the units' command lines, identities that
// follow the model rather than the file's name, and each refusal in one
// line naming the field, before anything runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/studies/study_file.h"
#include "batch/studies/study_report.h"
#include "batch/studies/unit_options.h"
#include "batch/studies/units.h"
#include "batch/options.h"

namespace {

namespace fs = std::filesystem;

// Builds a temporary folder of model files and a study file beside them, then follows variant
// studies from reading to units, command lines and the report. The fixture writes the models and
// moves to another folder before each test; read() writes the study text and parses it from disk,
// and studyOf() adds the check that it was accepted. The resulting Study goes to scenarioAt or
// unitAt, whose results feed unitArguments, unitOptions or the report. The model texts differ in
// just the ways the tests need: same model reworded, or intervals that rule out exact values.
constexpr const char* kTwoPoisson =
    R"({"sources": [{"distribution": "exponential", "rate": 0.3}, {"distribution": "exponential", "rate": 0.5}],
        "service": {"distribution": "exponential", "rate": 1}, "capacity": 3, "discipline": "fifo"})";
// The same model written another way.
constexpr const char* kTwoPoissonAgain =
    R"({"discipline": "fifo", "capacity": 3, "service": {"rate": 1, "distribution": "exponential"},
        "sources": [{"distribution": "exponential", "mean": 3.3333333333333335}, {"distribution": "exponential", "mean": 2}]})";
// Valid as a model, but its uniform intervals make exact values impossible; the refusal table
// relies on that. It names neither capacity nor discipline.
constexpr const char* kUniformSource =
    R"({"sources": [{"distribution": "uniform", "a": 1, "b": 2}], "service": {"distribution": "exponential", "rate": 1}})";

// Replaces a file that is already there, which the identity test uses to change a model under the
// same name. The stream is a temporary, so it is flushed and closed when the statement ends and
// the text can be read back at once.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A folder with the study's model files under models/, the test run from
// another folder, so that a name relative to the current folder would not
// be found.
class VariantStudy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    root = fs::temp_directory_path() / ("smo-variant-study-" + std::to_string(::getpid()));
    // An earlier process with the same id may have left its folder behind after a crash.
    fs::remove_all(root);
    writeFile(root / "study/models/two.json", kTwoPoisson);
    writeFile(root / "study/models/again.json", kTwoPoissonAgain);
    writeFile(root / "study/models/uniform.json", kUniformSource);
    // Four sources, unlike two.json's two, so the report test can tell a fixed source count from
    // the model's own.
    writeFile(root / "study/models/four.json",
              R"({"sources": [{"distribution": "exponential", "rate": 0.2}, {"distribution": "exponential", "rate": 0.2},
                              {"distribution": "exponential", "rate": 0.2}, {"distribution": "exponential", "rate": 0.2}],
                  "service": {"distribution": "exponential", "rate": 1}})");
    // A hyperexponential distribution has a cv of at least 1, so 0.5 is refused inside the model
    // file, not in the study file.
    writeFile(root / "study/models/bad.json",
              R"({"sources": [{"distribution": "hyperexponential", "cv": 0.5, "mean": 1}],
                  "service": {"distribution": "exponential", "rate": 1}})");
    fs::create_directories(root / "elsewhere");
    // Must be saved before the move on the next line, or TearDown would have no folder to go back
    // to.
    before = fs::current_path();
    fs::current_path(root / "elsewhere");
  }
  void TearDown() override {
    // Leave the folder before deleting it: some systems refuse to remove the current folder, and
    // on others the next SetUp's current_path() would fail.
    fs::current_path(before);
    fs::remove_all(root);
  }
  // Each call overwrites the same s.json, so a test may read several studies in turn. The file
  // lies beside models/, which is what makes names such as models/two.json resolve.
  bool read(const std::string& text, Study& study, std::string& problem) {
    writeFile(root / "study/s.json", text);
    return readStudyFile((root / "study/s.json").string(), study, problem);
  }
  Study studyOf(const std::string& text) {
    Study study;
    std::string problem;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a Study.
    EXPECT_TRUE(read(text, study, problem)) << problem;
    return study;
  }
  fs::path root, before;
};

// The command line of one unit, by its number in the study, counted from 1. unitAt fills both the
// scenario and the unit, and unitArguments needs both.
std::vector<std::string> argumentsOf(const Study& study, std::int64_t number) {
  Scenario scenario{};
  Unit unit{};
  unitAt(study, number, scenario, unit);
  return unitArguments(scenario, unit, "out");
}

// Compares whole arguments, so --model-file does not count as --model.
bool has(const std::vector<std::string>& args, const std::string& arg) {
  return std::find(args.begin(), args.end(), arg) != args.end();
}

TEST_F(VariantStudy, ItsUnitsRunTheModelFileFoundBesideTheStudyFile) {
  const Study study = studyOf(R"({"name": "v", "modelFile": ["models/two.json", "models/uniform.json"],
      "rates": [{"from": 1, "to": 2, "step": 0.5}, {"from": 3, "to": 3}], "precision": [0.1, 0.05],
      "replications": 2, "seed": 4})");
  ASSERT_EQ(study.modelFiles.size(), 2u);
  // The path is stored resolved, not as written in the study, so a unit can be started from
  // another folder. canonical() also follows links, which matters where the temporary folder is
  // itself a link.
  EXPECT_EQ(study.modelFiles[0].path, fs::canonical(root / "study/models/two.json").string());
  // Two files, two rate sweeps and two precisions; with two replications each, the 8 scenarios
  // make 16 units.
  EXPECT_EQ(scenarioCount(study), 2 * 2 * 2);
  EXPECT_EQ(unitCount(study), 16);
  // The last field changes fastest: unit 3 is scenario 2, the first file
  // and rates with the second precision.
  Scenario scenario{};
  Unit unit{};
  // With two replications, unit 3 is the first of scenario (3 - 1) div 2 + 1 = 2.
  unitAt(study, 3, scenario, unit);
  EXPECT_TRUE(scenario.variant);
  EXPECT_EQ(scenario.value[kStudyModelFile], "models/two.json");
  EXPECT_EQ(scenario.value[kStudyPrecision], "0.05");
  // The model file holds the sources, so the field stays empty instead of taking the default of
  // the other models.
  EXPECT_TRUE(scenario.value[kStudySources].empty());
  const std::vector<std::string> args = argumentsOf(study, 3);
  const auto at = std::find(args.begin(), args.end(), "--model-file");
  // Stops the test if the option is absent, as the next line reads the argument after it.
  ASSERT_NE(at, args.end());
  EXPECT_EQ(*(at + 1), study.modelFiles[0].path);
  for (const char* absent : {"--model", "--sources", "--shape", "--capacity", "--order", "--exact"}) {
    EXPECT_FALSE(has(args, absent)) << absent;
  }
  EXPECT_TRUE(has(args, "--seed"));
  EXPECT_TRUE(has(args, "--from"));
  // The unit's options are those of smo-batch --model-file.
  BatchOptions options;
  std::string problem;
  ASSERT_TRUE(unitOptions(scenario, unit, "out", options, problem)) << problem;
  // The 2 can only come from the contents of two.json, which shows that the model itself reached
  // the options.
  EXPECT_EQ(options.variant.sourceCount, 2);
  EXPECT_TRUE(options.variantSweep);

  // Without rates the file's own device rate: no sweep options.
  const Study own = studyOf(R"({"name": "v", "modelFile": "models/two.json", "seed": 4, "exact": true})");
  // One empty entry, not an empty list: the field still has a single value, and that value means
  // no sweep.
  EXPECT_EQ(own.values[kStudyRates], (std::vector<std::string>{""}));
  const std::vector<std::string> ownArgs = argumentsOf(own, 1);
  EXPECT_FALSE(has(ownArgs, "--from"));
  EXPECT_TRUE(has(ownArgs, "--exact"));
}

TEST_F(VariantStudy, AScenarioIsItsModelNotTheFileName) {
  Scenario first{}, same{}, changed{};
  scenarioAt(studyOf(R"({"name": "a", "modelFile": "models/two.json", "seed": 1})"), 1, first);
  // again.json gives means where two.json gives rates: 1 / 0.3 = 3.3333333333333335 and 1 / 0.5 =
  // 2. The order of its fields differs as well.
  scenarioAt(studyOf(R"({"name": "b", "modelFile": "models/again.json", "seed": 1})"), 1, same);
  EXPECT_EQ(first.id, same.id);
  std::string four = kTwoPoissonAgain;
  // 13 is the length of the text replaced, from the opening quote of capacity to the digit 3.
  four.replace(four.find("\"capacity\": 3"), 13, "\"capacity\": 4");
  writeFile(root / "study/models/again.json", four);
  // Same study text and file name as for the second scenario; just the capacity inside the file
  // has changed, and the id must follow it.
  scenarioAt(studyOf(R"({"name": "b", "modelFile": "models/again.json", "seed": 1})"), 1, changed);
  EXPECT_NE(first.id, changed.id);
  // The model's hash is in the scenario's text, the file's name is not.
  EXPECT_EQ(first.canonical.find("two.json"), std::string::npos) << first.canonical;
}

// The messages keep the study's own wording: arrivalRates is named as written, not as sources. An
// error inside a model file carries both the file's name and the field within it. Listing a model
// twice is refused by name and also by content, as with two.json and again.json. For exact, one
// unsuitable file refuses the whole study, even though false is listed too.
TEST_F(VariantStudy, RefusalsNameTheField) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {R"({"name": "v", "seed": 1, "modelFile": "models/two.json", "model": "textbook"})",
       "model cannot go with modelFile: the model file describes the whole model"},
      {R"({"name": "v", "seed": 1, "modelFile": "models/two.json", "sources": [1, 2, 3], "shape": 2, "order": "fifo"})",
       "sources, shape, order cannot each go with modelFile: the model file describes the whole model"},
      {R"({"name": "v", "seed": 1, "modelFile": "models/two.json", "arrivalRates": [1, 2, 3], "capacity": 2})",
       "arrivalRates, capacity cannot each go with modelFile"},
      {R"({"name": "v", "seed": 1, "modelFile": 3})", "modelFile: 3 is not the name of a model file"},
      {R"({"name": "v", "seed": 1, "modelFile": []})", "modelFile: an empty list gives no scenario"},
      {R"({"name": "v", "seed": 1, "modelFile": "models/missing.json"})",
       "modelFile \"models/missing.json\": No such file or directory"},
      {R"({"name": "v", "seed": 1, "modelFile": "models/bad.json"})",
       "modelFile \"models/bad.json\": sources[1].cv: 0.5 is below 1"},
      {R"({"name": "v", "seed": 1, "modelFile": ["models/two.json", "models/two.json"]})",
       "modelFile: \"models/two.json\" is listed twice"},
      {R"({"name": "v", "seed": 1, "modelFile": ["models/two.json", "models/again.json"]})",
       "modelFile: \"models/again.json\" describes the same model as \"models/two.json\""},
      {R"({"name": "v", "seed": 1, "modelFile": ["models/two.json", "models/uniform.json"], "exact": [false, true]})",
       "exact: modelFile \"models/uniform.json\": source 1 has uniform intervals"},
      {R"({"name": "v", "seed": 1, "modelFile": "models/two.json", "rates": {"from": 1, "to": 2, "step": 0}})",
       "rates: rates.step is 0"},
      {R"({"name": "v", "seed": 1, "modelFile": "models/two.json", "precision": 0})",
       "precision: \"0\" must lie above 0"},
      {R"({"name": "v", "seed": 1, "modelFile": "models/two.json", "maxEvents": -1})",
       "maxEvents: \"-1\" is not a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Study study;
    std::string problem;
    EXPECT_FALSE(read(c.text, study, problem));
    // Here the prefix holds the full path, because read() passes the path itself to readStudyFile.
    EXPECT_EQ(problem.rfind("smo-batch: " + (root / "study/s.json").string() + ": ", 0), 0u) << problem;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  }
}

// The report of a variant study: the comparison by model file averages
// over each file's own sources; a section draws every source, and each
// exact value comes from its own column (P1..Pn, M1..Mn, T1..Tn, U).
TEST_F(VariantStudy, TheReportTakesEverySourceAndItsExactColumns) {
  const Study study = studyOf(R"({"name": "v", "modelFile": ["models/two.json", "models/four.json"], "seed": 2})");
  StudyReport report;
  beginStudyReport(study, report);
  ASSERT_EQ(report.varied.size(), 1u);
  EXPECT_EQ(report.varied[0].field, kStudyModelFile);
  // The summaries are made by hand, with no simulation, so each expected figure can be worked out
  // from the loop below.
  for (int s = 1; s <= 2; ++s) {
    Scenario scenario{};
    scenarioAt(study, s, scenario);
    const int n = s == 1 ? 2 : 4;
    VariantSummary summary{2, n, {VariantSummaryStep{}}};
    VariantSummaryStep& step = summary.steps[0];
    // The comparison is looked up by this rate as a key; 1.25 has an exact binary form, so
    // at(1.25) finds it.
    step.rate = 1.25;
    step.P.resize(n);
    step.M.resize(n);
    step.T.resize(n);
    for (int k = 0; k < n; ++k) {
      // Two values placed evenly around the mean leave the mean unchanged but give the half-width
      // something to measure.
      for (const double spread : {-0.01, 0.01}) {
        addValue(0.1 * (k + 1) + spread, step.P[k]);
        addValue(k + 1 + spread, step.M[k]);
        addValue(10 * (k + 1) + spread, step.T[k]);
      }
    }
    addValue(0.5, step.U);
    addValue(0.5, step.U);
    std::vector<std::string> exact;
    // Each column holds its own number, so a value taken from the wrong column shows at once. With
    // four sources, P is 1 to 4, M is 5 to 8, T is 9 to 12 and U is 13.
    for (int c = 1; c <= 3 * n + 1; ++c) exact.push_back(std::to_string(c));
    addVariantScenarioToReport(scenario, summary, {exact}, false, report);
  }
  // two.json: P (0.1 + 0.2) / 2; four.json: (0.1 + 0.2 + 0.3 + 0.4) / 4.
  const auto& byValue = report.varied[0].byValue;
  EXPECT_NEAR(byValue[0].at(1.25).first.sum / byValue[0].at(1.25).first.count, 0.15, 1e-15);
  EXPECT_NEAR(byValue[1].at(1.25).first.sum / byValue[1].at(1.25).first.count, 0.25, 1e-15);
  // The second sum of the pair is M: (1 + 2 + 3 + 4) / 4 = 2.5.
  EXPECT_NEAR(byValue[1].at(1.25).second.sum / byValue[1].at(1.25).second.count, 2.5, 1e-15);
  ASSERT_EQ(report.sections.size(), 2u);
  const ReportData& four = report.sections[1].data;
  EXPECT_EQ(four.sources, 4);
  ASSERT_EQ(four.rows.size(), 1u);
  const ReportRow& row = four.rows[0];
  // The report counts sources from 1, the summary from 0: P[4] here is step.P[3], whose mean is
  // 0.1 × 4.
  EXPECT_DOUBLE_EQ(row.P[4].value, 0.4);
  EXPECT_DOUBLE_EQ(row.T[4].value, 40);
  EXPECT_EQ(row.replications, 2);
  // Two values 0.02 apart: the 95% half-width is t(0.975, 1) × 0.01 = 0.127.
  EXPECT_NEAR(row.P[1].halfWidth, 12.706204736 * 0.01, 1e-8);
  EXPECT_EQ(row.P[4].exact, 4);
  EXPECT_EQ(row.M[1].exact, 5);
  EXPECT_EQ(row.T[4].exact, 12);
  EXPECT_EQ(row.U.exact, 13);
  EXPECT_NE(report.sections[1].parameters.find("modelFile models/four.json"), std::string::npos)
      << report.sections[1].parameters;
}

}  // namespace
