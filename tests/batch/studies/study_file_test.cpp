// The study file: what it takes, and each refusal in one line naming the
// field, before anything runs.
#include "batch/studies/study_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds study text to parseStudy under the fixed name s.json, which needs no file on disk, and
// checks either the filled Study or the one-line problem. Accepted texts show that each field ends
// up as a list of normalised strings, with defaults where the text is silent. Refused texts are
// run from a table through the same checks on the message. The last test goes through
// readStudyFile instead, for paths that cannot be read as a study.
bool parse(const std::string& text, Study& study, std::string& problem) {
  return parseStudy("s.json", text, study, problem);
}

TEST(StudyFile, ListsAndDefaults) {
  Study study;
  std::string problem;
  ASSERT_TRUE(parse(R"({"name": "n", "model": "textbook", "sources": [[100, 101, 92], [50, 50.5, 1e-1]],
                        "rates": [{"from": 20, "to": 30, "step": 5}, {"from": 40, "to": 40}],
                        "capacity": [2, 8], "order": "fifo", "precision": 0.05, "replications": 3,
                        "seed": 7, "exact": true})",
                    study, problem))
      << problem;
  EXPECT_EQ(study.name, "n");
  // A triple is joined into one string and its numbers are rewritten in plain form, so 1e-1
  // becomes 0.1. One string is one value of the field, so two triples give two entries.
  EXPECT_EQ(study.values[kStudySources], (std::vector<std::string>{"100,101,92", "50,50.5,0.1"}));
  // A sweep is kept as from,to,step. The second one gives no step and gets 1, hence 40,40,1.
  EXPECT_EQ(study.values[kStudyRates], (std::vector<std::string>{"20,30,5", "40,40,1"}));
  // A list gives one entry per element, while the single word given for order below becomes a list
  // of one.
  EXPECT_EQ(study.values[kStudyCapacity], (std::vector<std::string>{"2", "8"}));
  EXPECT_EQ(study.values[kStudyOrder], (std::vector<std::string>{"fifo"}));
  EXPECT_EQ(study.values[kStudyShape], (std::vector<std::string>{"3"}));  // the default
  EXPECT_EQ(study.values[kStudyMaxEvents], (std::vector<std::string>{"100000000"}));
  EXPECT_EQ(study.values[kStudyExact], (std::vector<std::string>{"true"}));
  EXPECT_EQ(study.replications, 3);
  EXPECT_EQ(study.seed, 7u);

  // arrivalRates is another name of sources; a clock gives the seed in
  // hundredths after midnight: 12:34:56.78 = 4529678.
  ASSERT_TRUE(parse(R"({"name": "n", "arrivalRates": [1, 2, 3], "clock": "12:34:56.78"})", study, problem))
      << problem;
  EXPECT_EQ(study.values[kStudySources], (std::vector<std::string>{"1,2,3"}));
  // No model was named, so the study falls back to the program's model.
  EXPECT_EQ(study.values[kStudyModel], (std::vector<std::string>{"program"}));
  // 12 × 3600 + 34 × 60 + 56 = 45296 seconds; times 100, plus 78, gives 4529678.
  EXPECT_EQ(study.seed, 4529678u);
  EXPECT_EQ(study.replications, 1);
}

// Each text is refused for the reason in its row, and some rows sit just past a limit. The cut-off
// JSON has 24 characters, so the error is at column 25. Rates from 20 to 50 with the default step
// 1 need 50 - 20 + 1 = 31 realizations against 20. Ten shapes times ten capacities times 100001
// replications is 10000100 units, just above 10000000.
TEST(StudyFile, RefusalsNameTheField) {
  const struct {
    const char* text;
    const char* problem;  // the whole line
  } cases[] = {
      {R"({"name": "n", "seed": 1, "capacitty": 4})", "unknown field \"capacitty\""},
      {R"([1, 2])", "is one JSON object"},
      {R"({"name": "n", "seed": 1,)", "s.json: not JSON: at line 1, column 25"},
      {R"({"seed": 1})", "\"name\" is needed"},
      {R"({"name": "n"})", "\"seed\" (a whole number) or \"clock\""},
      {R"({"name": "n", "seed": 1, "clock": "12:00:00.00"})", "not both"},
      {R"({"name": "n", "seed": -1})", "seed: -1 is not a whole number"},
      {R"({"name": "n", "clock": "25:00:00.00"})", "clock: \"25:00:00.00\" is not a time of day"},
      {R"({"name": "n", "seed": 1, "model": "textbook", "capacity": "four"})", "capacity: \"four\" is not a whole number"},
      {R"({"name": "n", "seed": 1, "model": "textbook", "capacity": 0})",
       "capacity: \"0\" is not a whole number from 1 to 64"},
      {R"({"name": "n", "seed": 1, "model": "textbook", "capacity": [4, 65]})",
       "capacity: \"65\" is not a whole number from 1 to 64"},
      {R"({"name": "n", "seed": 1, "model": "textbook", "capacity": [4, 4]})", "capacity: 4 is listed twice"},
      {R"({"name": "n", "seed": 1, "model": "textbook", "capacity": []})", "capacity: an empty list"},
      {R"({"name": "n", "seed": 1, "model": "textbook", "order": "random"})", "order: \"random\" is not an order"},
      {R"({"name": "n", "seed": 1, "model": "textbook", "precision": 0})", "precision: \"0\" must lie above 0"},
      {R"({"name": "n", "seed": 1, "model": "textbook", "exact": "yes"})", "exact: \"yes\" is not true or false"},
      {R"({"name": "n", "seed": 1, "model": "queue"})", "model: \"queue\" is not a model"},
      {R"({"name": "n", "seed": 1, "shape": 2})", "shape is for the textbook model only"},
      {R"({"name": "n", "seed": 1, "sources": [100, 0, 92]})", "sources: the rate of source 2 must be above 0"},
      {R"({"name": "n", "seed": 1, "sources": [100, 92]})", "sources: [100,92] is not three source rates"},
      {R"({"name": "n", "seed": 1, "arrivalRates": [100, 92]})", "arrivalRates: [100,92] is not three source rates"},
      {R"({"name": "n", "seed": 1, "sources": [1, 2, 3], "arrivalRates": [1, 2, 3]})", "not both"},
      {R"({"name": "n", "seed": 1, "rates": {"from": 20, "to": 50}})",
       "rates: the sweep needs 31 realizations, but the results hold at most 20; use a larger rates.step"},
      {R"({"name": "n", "seed": 1, "rates": {"from": 20, "to": 30, "step": 0}})", "rates: rates.step is 0"},
      {R"({"name": "n", "seed": 1, "rates": {"from": 20, "upto": 30}})", "rates: unknown field \"upto\""},
      {R"({"name": "n", "seed": 1, "rates": {"from": 20}})", "rates: {\"from\":20} needs from and to"},
      {R"({"name": "n", "seed": 1, "maxEvents": 1.5})", "maxEvents: 1.5 is not a whole number"},
      {R"({"name": "n", "seed": 1, "replications": 0})", "replications: 0 is not a whole number from 1"},
      {R"({"name": "n", "seed": 1, "model": "textbook", "shape": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],
           "capacity": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], "replications": 100001})",
       "more than 10000000 units"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh study and problem for each row, so that text left by an earlier refusal cannot
    // satisfy the checks below.
    Study study;
    std::string problem;
    EXPECT_FALSE(parse(c.text, study, problem));
    // rfind with position 0 can match only at the start, so this tests the prefix: program name
    // first, then the file's name as it was passed in.
    EXPECT_EQ(problem.rfind("smo-batch: s.json: ", 0), 0u) << problem;
    // A plain search: a row may give just the part of the message that identifies its refusal.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    // A newline at the end would fail too; the message comes without one.
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  }
}

TEST(StudyFile, MissingOrSpecialFileRefused) {
  Study study;
  std::string problem;
  // The folder does not exist either, so opening fails and the system's own error text must reach
  // the message.
  EXPECT_FALSE(readStudyFile("/nonexistent/s.json", study, problem));
  EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;
  // A folder exists and has a name, so this refusal must come from the check of its kind rather
  // than from a missing path.
  EXPECT_FALSE(readStudyFile("/tmp", study, problem));
  EXPECT_NE(problem.find("is not a file"), std::string::npos) << problem;
}

}  // namespace
