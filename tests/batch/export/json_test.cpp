// run.json: what a sweep's record says (the parameters as the CSV writes
// them, the clock and each realization's seed, the cap or null for none,
// UTC times, each realization's end), and the record of --show.
#include "batch/export/json.h"

#include <nlohmann/json.hpp>

#include "batch/batch_fixture.h"
#include "platform/version.h"

namespace {

using namespace batch_test;
using Json = nlohmann::json;

// Each row runs the real argument parser, fills a table and a step record by hand, and compares
// the JSON made from all three. The range, step and clock come from the options, while the
// realizations come from the table and the record. That is why a second rate of 0.74 appears
// although the range ends at 0.7.
TEST(JsonExportTest, ASweepsRecordSaysHowItWasMade) {
  static ResultsTable table;
  // A static object keeps its contents between runs of the test in one process, so it is reset
  // before use.
  table = ResultsTable{};
  static BatchSteps steps;
  steps = BatchSteps{};
  const struct {
    std::vector<std::string> args;
    const char* expected;
  } rows[] = {
      {{"--sources", "100,101,0.5", "--from", "0.7", "--to", "0.7", "--step", "0.04", "--clock", "1:02:03.04",
        "--max-events", "500"},
       R"({"program": "smo-batch", "version": ")" SMO_VERSION R"(", "command": "sweep",
           "sources": [100, 101, 0.5], "range": {"from": 0.7, "to": 0.7}, "step": 0.04, "model": "program",
           "clock": "fixed", "clockValue": "01:02:03.04", "maxEvents": 500,
           "started": "2026-12-23T04:26:40Z", "ended": "2026-12-23T04:28:45Z",
           "realizations": [
             {"step": 1, "rate": 0.7, "seededFrom": "01:02:03.04", "events": 300, "end": "converged"},
             {"step": 2, "rate": 0.74, "seededFrom": "23:59:59.99", "events": 500, "end": "capped"}]})"},
      // The system clock and no cap.
      {{"--from", "0.7", "--to", "0.7", "--step", "0.04", "--max-events", "0"},
       R"({"program": "smo-batch", "version": ")" SMO_VERSION R"(", "command": "sweep",
           "sources": [100, 101, 92], "range": {"from": 0.7, "to": 0.7}, "step": 0.04, "model": "program",
           "clock": "system", "maxEvents": null,
           "started": "2026-12-23T04:26:40Z", "ended": "2026-12-23T04:28:45Z",
           "realizations": [
             {"step": 1, "rate": 0.7, "seededFrom": "01:02:03.04", "events": 300, "end": "converged"},
             {"step": 2, "rate": 0.74, "seededFrom": "23:59:59.99", "events": 500, "end": "capped"}]})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const BatchRequest request = parsed(row.args);
    ASSERT_EQ(request.command, BatchCommand::runSweep) << request.text;
    table.count = 2;
    table.rate[1] = 0.7L;
    // Both terms are rounded to Real before they are added in Extended, so the sum may differ from
    // 0.74L in its last bits; it must still be written as 0.74.
    table.rate[2] = Extended{Real(0.7L)} + Extended{Real(0.04L)};
    steps.recorded = true;
    steps.started = std::chrono::system_clock::from_time_t(1798000000);
    // 125 seconds after the start: 04:26:40 becomes 04:28:45.
    steps.ended = std::chrono::system_clock::from_time_t(1798000125);
    // Hours, minutes, seconds and hundredths, so the last 4 is written as .04.
    steps.step[1].seededFrom = {1, 2, 3, 4};
    steps.step[1].events = 300;
    steps.step[2].seededFrom = {23, 59, 59, 99};
    steps.step[2].events = 500;
    // Step 1 keeps the reset value and ends as "converged". The flag alone decides "capped": the
    // second row expects it too, although its maxEvents is null.
    steps.step[2].capped = true;

    std::string json;
    formatRunJson(request.options, table, steps, json);
    ASSERT_EQ(json.back(), '\n');
    // Comparing parsed values ignores spacing and the order of keys, so the final newline and the
    // order are checked on the raw text.
    EXPECT_EQ(Json::parse(json), Json::parse(row.expected)) << json;
    // Written in this order, for a reader's eye.
    EXPECT_LT(json.find("\"program\""), json.find("\"sources\""));
    EXPECT_LT(json.find("\"ended\""), json.find("\"realizations\""));
  }
}

// Only the times are set in the record, so the rates are expected as a plain list with no
// realizations.
TEST(JsonExportTest, TheRecordOfShowNamesTheFileShown) {
  static ResultsTable table;
  table = ResultsTable{};
  table.count = 1;
  table.rate[1] = 25;
  BatchSteps none{};
  none.started = std::chrono::system_clock::from_time_t(1798000000);
  none.ended = none.started;
  const BatchRequest request = parsed({"--show", "old/laststat.rez"});
  std::string json;
  formatRunJson(request.options, table, none, json);
  // Equality covers the whole object, so an extra key, such as sources or clock, would fail here.
  EXPECT_EQ(Json::parse(json), Json::parse(R"({"program": "smo-batch", "version": ")" SMO_VERSION R"(",
      "command": "show", "shownFrom": "old/laststat.rez",
      "started": "2026-12-23T04:26:40Z", "ended": "2026-12-23T04:26:40Z", "rates": [25]})"))
      << json;
}

}  // namespace
