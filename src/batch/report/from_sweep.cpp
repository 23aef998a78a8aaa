// The report of one sweep or of a saved results file.
#include "batch/report/from_sweep.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include <nlohmann/json.hpp>

#include "batch/messages.h"
#include "batch/model.h"
#include "batch/exact_values.h"
#include "batch/export/real_text.h"
#include "batch/value_marks.h"
#include "platform/version.h"

namespace {

std::string sourcesText(const BatchOptions& options) {
  return storedRealText(options.params.sourceRate[1]) + ", " + storedRealText(options.params.sourceRate[2]) + ", " +
         storedRealText(options.params.sourceRate[3]);
}

// A wall-clock time as 2026-12-24 04:35:51 UTC.
std::string readableUtcText(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

void fillValues(const ResultsTable& table, int i, ReportRow& row) {
  row.rate = table.rate[i].value();
  for (int k = 1; k <= 3; ++k) {
    row.P[k] = ReportValue{};
    row.M[k] = ReportValue{};
    row.P[k].value = table.P[i][k].value();
    row.M[k].value = table.M[i][k].value();
  }
}

}  // namespace

namespace {

// The exact values of one rate into its row; one below a double's range is
// marked and drawn nowhere.
void setExactValues(const ExactStep& step, ReportRow& row) {
  for (int k = 1; k <= 3; ++k) {
    row.P[k].exactUnderflow = step.underflowP[k];
    row.M[k].exactUnderflow = step.underflowM[k];
    row.P[k].exact = step.underflowP[k] ? NAN : step.P[k];
    row.M[k].exact = step.underflowM[k] ? NAN : step.M[k];
  }
}

}  // namespace

void addExactValues(const ExactSweep& exact, ReportData& data) {
  const int count = std::min<int>(exact.count, static_cast<int>(data.rows.size()));
  for (int i = 1; i <= count; ++i) {
    ReportRow& row = data.rows[static_cast<std::size_t>(i - 1)];
    setExactValues(exact.step[i], row);
  }
}

void reportFromSweep(const BatchOptions& options, const ResultsTable& table, const BatchSteps& steps,
                     ReportData& data) {
  data = ReportData{};
  SweepModelText model;
  describeSweepModel(options, model);
  data.title = "Sources " + sourcesText(options) + " · " + model.name;
  data.model = model.description;
  data.barMeaning = model.barMeaning;
  if (model.intervals) data.pAxis = ReportData::PAxis::logIfWide;
  const int count = std::clamp<int>(table.count, 0, maxSteps);
  int capped = 0;
  std::string stale;
  for (int i = 1; i <= count; ++i) {
    ReportRow row;
    fillValues(table, i, row);
    row.replications = 1;
    if (steps.recorded) {
      const BatchStep& step = steps.step[i];
      row.capped = step.capped ? 1 : 0;
      for (int k = 1; k <= 3; ++k) {
        if (!step.statsUpdated[k]) {
          // Never recomputed in this realization: the values are the
          // previous rate's, so there is no point here.
          row.P[k] = ReportValue{};
          row.M[k] = ReportValue{};
          stale += (stale.empty() ? "" : "; ") + ("rate " + storedRealText(table.rate[i]) + ", source ") +
                   std::to_string(k);
          continue;
        }
        // relErrP is 10 while a source has had no refusal; its P is then 0
        // and so is the bar.
        row.P[k].halfWidth = row.P[k].value * step.relErrP[k].value();
        if (!model.intervals) continue;
        // The textbook engine's measures are relative 95% half-widths, M's
        // too; a value without one is marked, a source without requests has
        // no point, and a P of no refusal is its upper bound.
        if (withoutRequests(step, k)) {
          row.P[k] = ReportValue{};
          row.M[k] = ReportValue{};
          continue;
        }
        if (withoutInterval(step.relErrP[k])) row.P[k].halfWidth = NAN;
        if (!withoutInterval(step.relErrM[k])) row.M[k].halfWidth = row.M[k].value * step.relErrM[k].value();
        row.P[k].bound = zeroRefusalBound(step, k);
        row.P[k].noInterval = withoutInterval(step.relErrP[k]) && std::isnan(row.P[k].bound);
        row.M[k].noInterval = withoutInterval(step.relErrM[k]);
      }
    }
    capped += row.capped;
    data.rows.push_back(row);
  }
  data.facts = {{"Model", model.modelFact}};
  addRateFacts(options, data.rows.empty() ? NAN : data.rows.front().rate, data.rows.empty() ? NAN : data.rows.back().rate, data.facts);
  data.facts.insert(data.facts.end(), {
      {"Device rates", "from " + storedRealText(options.params.rateFrom) + " to " + storedRealText(options.params.rateTo) +
                           " in steps of " + storedRealText(options.params.rateStep)},
      {"Realizations", std::to_string(count) + " (" + std::to_string(capped) + " capped)"},
      model.seeding,
      {"Event cap", options.maxEvents == 0 ? "none" : std::to_string(options.maxEvents) + " events per realization"},
  });
  if (steps.exact != nullptr) addExactValues(*steps.exact, data);
  if (model.precisionFact) {
    char precision[80];
    std::snprintf(precision, sizeof precision, "%g (every relative 95%% half-width below it)", options.textbook.precision);
    data.facts.push_back({"Precision", precision});
  }
  if (steps.exact != nullptr) data.facts.push_back({"Exact values", "the stationary solution of the textbook model"});
  if (!stale.empty()) data.facts.push_back({"No values (never recomputed in a capped realization)", stale});
  if (steps.recorded) {
    data.facts.push_back({"Started", readableUtcText(steps.started)});
    data.facts.push_back({"Ended", readableUtcText(steps.ended)});
  }
  data.facts.push_back({"Program", std::string(kBatchName) + " " + kSmoVersion});
}

void reportFromExact(const BatchOptions& options, const ExactSweep& exact, ReportData& data) {
  data = ReportData{};
  SweepModelText model;
  describeSweepModel(options, model);
  data.title = "Sources " + sourcesText(options) + " · " + model.name + " · exact values";
  data.model = model.description;
  data.simulated = false;
  data.pAxis = ReportData::PAxis::logIfWide;
  for (int i = 1; i <= exact.count; ++i) {
    ReportRow row;
    row.rate = exact.rate[i].value();
    setExactValues(exact.step[i], row);
    data.rows.push_back(row);
  }
  data.facts = {{"Model", model.modelFact}};
  addRateFacts(options, data.rows.empty() ? NAN : data.rows.front().rate,
               data.rows.empty() ? NAN : data.rows.back().rate, data.facts);
  data.facts.insert(
      data.facts.end(),
      {{"Device rates", "from " + storedRealText(options.params.rateFrom) + " to " +
                            storedRealText(options.params.rateTo) + " in steps of " +
                            storedRealText(options.params.rateStep) + " (" + std::to_string(exact.count) + ")"},
       {"Method", "nothing simulated: the stationary solution of the textbook model, from the chain of service "
                  "starts (what waits in the buffer and how far each source is into its interval), one service "
                  "by uniformization, the chain solved by state reduction, the time averages over one cycle"},
       {"Accuracy", "about 1e-13 relative in every P and M (each service's series summed until what it would "
                    "still add is below 1e-16 of every chance it has gathered; the rest sums and products of "
                    "positive numbers); a value below 1e-290 is shown as <1e-290"},
       {"Computed", readableUtcText(std::chrono::system_clock::now())},
       {"Program", std::string(kBatchName) + " " + kSmoVersion}});
}

namespace {

// The "model" of the run.json in the folder of `path`; empty when there is
// none, it does not read, or it names no model.
std::string recordedModel(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string record = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "run.json";
  std::ifstream in(record);
  if (!in) return {};
  const nlohmann::json run = nlohmann::json::parse(in, nullptr, false);
  if (!run.is_object() || !run.contains("model") || !run["model"].is_string()) return {};
  return run["model"].get<std::string>();
}

}  // namespace

void reportFromResultsFile(const std::string& path, const ResultsTable& table, ReportData& data) {
  data = ReportData{};
  // A results file does not record the model that made it: a run.json
  // beside it may say, else the report says it is not recorded.
  SavedModelText model;
  describeSavedModel(recordedModel(path), model);
  data.title = "Saved results " + nameText(path) + " · " + model.name;
  data.model = model.description;
  const int count = std::clamp<int>(table.count, 0, maxSteps);
  for (int i = 1; i <= count; ++i) {
    ReportRow row;
    fillValues(table, i, row);
    row.replications = 0;  // the file does not say how the values were made
    data.rows.push_back(row);
  }
  data.facts = {
      {"Results file", nameText(path)},
      {"Model", model.name},
      {"Steps", std::to_string(count)},
      {"What it holds", "P and M per device rate and source; the file keeps no precision measures, "
                        "source rates or capped marks, so the points have no bars"},
      {"Program", std::string(kBatchName) + " " + kSmoVersion},
  };
}
