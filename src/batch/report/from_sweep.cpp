// The report of one sweep or of a saved results file.
#include "batch/report/from_sweep.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "batch/messages.h"
#include "batch/model.h"
#include "batch/exact_values.h"
#include "batch/export/real_text.h"
#include "platform/version.h"

namespace {

// The textbook engine's relative half-width of a value, or 10 while it has
// none (the measure the program's engine also starts from).
bool hasInterval(Real measure) { return measure < 10.0L; }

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

void addExactValues(const ExactSweep& exact, ReportData& data) {
  const int count = std::min<int>(exact.count, static_cast<int>(data.rows.size()));
  for (int i = 1; i <= count; ++i) {
    ReportRow& row = data.rows[static_cast<std::size_t>(i - 1)];
    for (int k = 1; k <= 3; ++k) {
      row.P[k].exact = exact.step[i].P[k];
      row.M[k].exact = exact.step[i].M[k];
    }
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
        // The textbook engine's measures are relative 95% half-widths, M's too.
        if (model.intervals && !hasInterval(step.relErrP[k])) row.P[k].halfWidth = NAN;
        if (model.intervals && hasInterval(step.relErrM[k])) row.M[k].halfWidth = row.M[k].value * step.relErrM[k].value();
      }
    }
    capped += row.capped;
    data.rows.push_back(row);
  }
  data.facts = {
      {"Model", model.modelFact},
      {"Source rates", sourcesText(options)},
      {"Device rates", "from " + storedRealText(options.params.rateFrom) + " to " + storedRealText(options.params.rateTo) +
                           " in steps of " + storedRealText(options.params.rateStep)},
      {"Realizations", std::to_string(count) + " (" + std::to_string(capped) + " capped)"},
      model.seeding,
      {"Event cap", options.maxEvents == 0 ? "none" : std::to_string(options.maxEvents) + " events per realization"},
  };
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

void reportFromResultsFile(const std::string& path, const ResultsTable& table, ReportData& data) {
  data = ReportData{};
  // A results file does not record the model that made it; the report names
  // the program's.
  SweepModelText model;
  describeSweepModel(BatchOptions{}, model);
  data.title = "Saved results " + path + " · " + model.name;
  data.model = model.description;
  const int count = std::clamp<int>(table.count, 0, maxSteps);
  for (int i = 1; i <= count; ++i) {
    ReportRow row;
    fillValues(table, i, row);
    row.replications = 0;  // the file does not say how the values were made
    data.rows.push_back(row);
  }
  data.facts = {
      {"Results file", path},
      {"Steps", std::to_string(count)},
      {"What it holds", "P and M per device rate and source; the file keeps no precision measures, "
                        "source rates or capped marks, so the points have no bars"},
      {"Program", std::string(kBatchName) + " " + kSmoVersion},
  };
}
