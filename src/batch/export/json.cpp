// run.json, written with nlohmann-json in the order a reader looks for
// things (ordered_json keeps the keys as inserted).
#include "batch/export/json.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "batch/export/output_file.h"
#include "batch/exact_values.h"
#include "batch/export/real_text.h"
#include "batch/messages.h"
#include "batch/model.h"
#include "platform/version.h"

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::string utcText(std::chrono::system_clock::time_point time) {
  // A time_t is written here in whole seconds, so fractions do not reach the text.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  // The Z is literal text and holds only because gmtime_r broke the time down as UTC. The result
  // is 20 characters, well within the buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

double realNumber(Real value) { return std::strtod(storedRealText(value).c_str(), nullptr); }

void addRunParameters(const BatchOptions& options, Json& record) {
  if (options.modelFile.empty()) {
    record["sources"] = {realNumber(options.params.sourceRate[1]), realNumber(options.params.sourceRate[2]),
                         realNumber(options.params.sourceRate[3])};
  }
  // Without a model file the record has sources, range and step; with one and a variant sweep,
  // range and step but no sources; with a model file alone, a single rate.
  if (options.modelFile.empty() || options.variantSweep) {
    record["range"] = {{"from", realNumber(options.params.rateFrom)}, {"to", realNumber(options.params.rateTo)}};
    record["step"] = realNumber(options.params.rateStep);
  } else {
    record["rate"] = deviceRateOf(options.variant);  // a model file's own device rate
  }
  addModelParameters(options, record);
  record["clock"] = options.clockFixed ? "fixed" : "system";
  if (options.clockFixed) record["clockValue"] = clockText(options.clock);
  // A cap of 0 means no cap, and null keeps a reader from taking it for a limit of zero events.
  // Both branches are wrapped in Json because the conditional needs one common type.
  record["maxEvents"] = options.maxEvents == 0 ? Json(nullptr) : Json(options.maxEvents);
}

// Builds the whole record in memory and turns it into text at the end. A shown file gets only its
// name, times and rates, while a sweep or an exact run also gets its parameters and a list of
// realizations.
void formatRunJson(const BatchOptions& options, const ResultsTable& table, const BatchSteps& steps,
                   std::string& json) {
  Json run;
  run["program"] = "smo-batch";
  run["version"] = kSmoVersion;
  const int count = std::clamp<int>(table.count, 0, maxSteps);
  if (!options.showFile.empty()) {
    run["command"] = "show";
    run["shownFrom"] = nameText(options.showFile);  // any bytes, as UTF-8 text
    run["started"] = utcText(steps.started);
    run["ended"] = utcText(steps.ended);
    // Started as an array, since a default Json is null and would be written so when there are no
    // rates.
    Json rates = Json::array();
    for (int i = 1; i <= count; ++i) rates.push_back(realNumber(table.rate[i]));
    run["rates"] = rates;
  } else {
    run["command"] = options.exactOnly ? "exact" : "sweep";
    addRunParameters(options, run);
    run["started"] = utcText(steps.started);
    run["ended"] = utcText(steps.ended);
    Json realizations = Json::array();
    // With --exact-only the body never runs, and "realizations" is written as an empty list.
    for (int i = 1; i <= count && !options.exactOnly; ++i) {
      const BatchStep& s = steps.step[i];
      // Each inner pair starts with a string, which makes the library read the outer braces as an
      // object and not as an array.
      Json realization{{"step", i}, {"rate", realNumber(table.rate[i])}};
      addRealizationSeed(options, s, table.rate[i], realization);
      realization["events"] = s.events;
      realization["end"] = s.capped ? "capped" : "converged";
      realizations.push_back(realization);
    }
    run["realizations"] = realizations;
    if (steps.interrupted) {
      // The realizations above finished; the one at this rate was stopped.
      run["interrupted"] = {{"signal", stopSignalName(steps.signal)},
                            {"atRate", realNumber(steps.interruptedRate)},
                            {"finished", count}};
    }
    if (options.model == SweepModel::textbook) {
      // The device rates (all of --exact-only's, which the results table
      // holds only up to 20) and the offered load at each.
      Json rates = Json::array(), load = Json::array();
      // Without exact values at hand the loop falls back on the table and its clamped count. With
      // 300 exact rates it gives 300 loads, where the table could hold only 20.
      const bool exact = options.exactOnly && steps.exact != nullptr;
      const int n = exact ? steps.exact->count : count;
      for (int i = 1; i <= n; ++i) {
        const Real rate = exact ? steps.exact->rate[i] : table.rate[i];
        rates.push_back(realNumber(rate));
        load.push_back(offeredLoad(options, rate.value()));
      }
      // A sweep needs no such list, because each of its realizations already carries its rate.
      if (options.exactOnly) run["rates"] = rates;
      run["offeredLoad"] = load;
    }
  }
  // By default dump throws on a string that is not valid UTF-8, which is why the shown file's name
  // goes through nameText above.
  json = run.dump(2) + "\n";
}

bool writeJsonFile(const std::string& json, std::string& problem) { return writeOutputFile(kJsonName, json, problem); }
