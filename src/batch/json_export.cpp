// run.json, written with nlohmann-json in the order a reader looks for
// things (ordered_json keeps the keys as inserted).
#include "batch/json_export.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "batch/output_file.h"
#include "batch/real_text.h"
#include "platform/version.h"

namespace {

using Json = nlohmann::ordered_json;

// A wall-clock time as UTC in ISO 8601: 2026-12-24T04:50:01Z.
std::string utcText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A stored real as the number of its shortest text, the CSV's: 0.7, not the
// 0.69999999999982 the stored bits are as a double; either reads back as the
// same stored real.
double realNumber(Real value) { return std::strtod(storedRealText(value).c_str(), nullptr); }

}  // namespace

void formatRunJson(const BatchOptions& options, const ResultsTable& table, const BatchSteps& steps,
                   std::string& json) {
  Json run;
  run["program"] = "smo-batch";
  run["version"] = kSmoVersion;
  const int count = std::clamp<int>(table.count, 0, maxSteps);
  if (!options.showFile.empty()) {
    run["command"] = "show";
    run["shownFrom"] = options.showFile;
    run["started"] = utcText(steps.started);
    run["ended"] = utcText(steps.ended);
    Json rates = Json::array();
    for (int i = 1; i <= count; ++i) rates.push_back(realNumber(table.rate[i]));
    run["rates"] = rates;
  } else {
    run["command"] = "sweep";
    run["sources"] = {realNumber(options.sourceRate[1]), realNumber(options.sourceRate[2]),
                      realNumber(options.sourceRate[3])};
    run["range"] = {{"from", realNumber(options.rateFrom)}, {"to", realNumber(options.rateTo)}};
    run["step"] = realNumber(options.rateStep);
    run["clock"] = options.clockFixed ? "fixed" : "system";
    if (options.clockFixed) run["clockValue"] = clockText(options.clock);
    run["maxEvents"] = options.maxEvents == 0 ? Json(nullptr) : Json(options.maxEvents);
    run["started"] = utcText(steps.started);
    run["ended"] = utcText(steps.ended);
    Json realizations = Json::array();
    for (int i = 1; i <= count; ++i) {
      const BatchStep& s = steps.step[i];
      realizations.push_back({{"step", i},
                              {"rate", realNumber(table.rate[i])},
                              {"seededFrom", clockText(s.seededFrom)},
                              {"events", s.events},
                              {"end", s.capped ? "capped" : "converged"}});
    }
    run["realizations"] = realizations;
  }
  json = run.dump(2) + "\n";
}

bool writeJsonFile(const std::string& json, std::string& problem) { return writeOutputFile(kJsonName, json, problem); }
