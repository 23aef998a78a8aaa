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
#include "sim/textbook_realization.h"

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

// The time is taken to whole seconds and broken down as UTC by gmtime_r into the local `utc`, so
// no buffer shared by the process is involved.
std::string utcText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  // With a four-digit year the text has 20 characters, the closing Z included, so 32 bytes hold it
  // and its terminator.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

double realNumber(Real value) { return std::strtod(storedRealText(value).c_str(), nullptr); }

void addRunParameters(const BatchOptions& options, Json& record) {
  record["sources"] = {realNumber(options.sourceRate[1]), realNumber(options.sourceRate[2]),
                       realNumber(options.sourceRate[3])};
  // nlohmann-json makes an object of a braced list of pairs that start with a string; the three
  // plain numbers above become an array.
  record["range"] = {{"from", realNumber(options.rateFrom)}, {"to", realNumber(options.rateTo)}};
  record["step"] = realNumber(options.rateStep);
  if (options.model == SweepModel::textbook) {
    const TextbookSettings& t = options.textbook;
    record["model"] = "textbook";
    record["shape"] = t.shape;
    record["capacity"] = t.capacity;
    record["order"] = t.order == QueueOrder::fifo ? "fifo" : "lifo";
    record["precision"] = t.precision;
    record["seed"] = t.seedGiven ? Json(t.seed) : Json(nullptr);  // null: seeded from the time of day
    record["exact"] = options.exact || options.exactOnly;
  } else {
    record["model"] = "program";
  }
  record["clock"] = options.clockFixed ? "fixed" : "system";
  if (options.clockFixed) record["clockValue"] = clockText(options.clock);
  // A cap of 0 means that no cap applies, which the record says as null so that a reader does not
  // take it for zero events.
  record["maxEvents"] = options.maxEvents == 0 ? Json(nullptr) : Json(options.maxEvents);
}

void formatRunJson(const BatchOptions& options, const ResultsTable& table, const BatchSteps& steps,
                   std::string& json) {
  Json run;
  run["program"] = "smo-batch";
  run["version"] = kSmoVersion;
  // The count also bounds the indexes into table.rate and steps.step below, so a count outside
  // 0..maxSteps is brought inside first.
  const int count = std::clamp<int>(table.count, 0, maxSteps);
  if (!options.showFile.empty()) {
    run["command"] = "show";
    run["shownFrom"] = options.showFile;
    run["started"] = utcText(steps.started);
    run["ended"] = utcText(steps.ended);
    // An explicit array, so that with no steps the key holds [] and not null.
    Json rates = Json::array();
    for (int i = 1; i <= count; ++i) rates.push_back(realNumber(table.rate[i]));
    run["rates"] = rates;
  } else {
    run["command"] = options.exactOnly ? "exact" : "sweep";
    addRunParameters(options, run);
    run["started"] = utcText(steps.started);
    run["ended"] = utcText(steps.ended);
    Json realizations = Json::array();
    // With --exact-only nothing was simulated, so the loop does not run and "realizations" stays
    // an empty array.
    for (int i = 1; i <= count && !options.exactOnly; ++i) {
      const BatchStep& s = steps.step[i];
      Json realization{{"step", i}, {"rate", realNumber(table.rate[i])}};
      const TextbookSettings& t = options.textbook;
      // With a --seed the time of day had no part in the numbers drawn, so it is left out.
      if (options.model != SweepModel::textbook || !t.seedGiven) {
        realization["seededFrom"] = clockText(s.seededFrom);
      }
      if (options.model == SweepModel::textbook) {
        // The seed its generator started from, from --seed or the time of day.
        realization["seed"] = realizationSeed(t.seedGiven ? t.seed : clockSeed(s.seededFrom), table.rate[i]);
      }
      realization["events"] = s.events;
      realization["end"] = s.capped ? "capped" : "converged";
      realizations.push_back(realization);
    }
    run["realizations"] = realizations;
  }
  json = run.dump(2) + "\n";
}

bool writeJsonFile(const std::string& json, std::string& problem) { return writeOutputFile(kJsonName, json, problem); }
