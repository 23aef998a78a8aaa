// The merge: per scenario the replication summary of its complete units,
// as the replications' summary is made, written as its rows of study.csv,
// its summary.csv and its entry of study.json, each output streamed to a
// temporary file and renamed whole into place.
#include "batch/studies/merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <vector>

#include "batch/messages.h"
#include "batch/export/csv.h"
#include "batch/options.h"
#include "batch/export/output_file.h"
#include "batch/export/real_text.h"
#include "batch/replications/result.h"
#include "batch/replications/summary.h"
#include "batch/studies/study_report.h"
#include "batch/studies/unit_state.h"
#include "batch/studies/units.h"
#include "platform/escaped_text.h"
#include "platform/version.h"

const char* const kStudyCsvHeader =
    "scenario,model,source1,source2,source3,from,to,step,shape,capacity,order,precision,maxEvents,exact,"
    "rate,source,P,halfP,M,halfM,replications,capped,stale,Pexact,Mexact\n";

namespace {

using Json = nlohmann::ordered_json;

// How many missing units are named one by one; the rest are counted.
constexpr std::int64_t kNamedMissing = 20;

// An output being streamed: written piece by piece, renamed at the end.
struct Stream {
  FileReplacement file;
  bool ok;
  std::string problem;  // why a piece could not be written
};

bool beginStream(const char* name, Stream& stream, std::string& problem) {
  stream.ok = beginOutput(name, stream.file, problem);
  return stream.ok;
}

void put(Stream& stream, std::string_view bytes) {
  stream.ok = stream.ok && writeOutput(stream.file, bytes, stream.problem);
}

bool endStream(Stream& stream, std::string& problem) {
  if (!stream.ok) {
    problem = stream.problem;  // the temporary file is gone already
    return false;
  }
  return finishOutput(stream.file, problem);
}

std::vector<std::string> splitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// The exact values of a unit's results.csv (columns P1exact .. M3exact),
// per step; false when it has none.
bool readExactValues(const std::string& path, std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::vector<std::string> header = splitCommas(line);
  constexpr const char* kNames[6] = {"P1exact", "P2exact", "P3exact", "M1exact", "M2exact", "M3exact"};
  std::size_t at[6];
  for (int c = 0; c < 6; ++c) {
    at[c] = header.size();
    for (std::size_t f = 0; f < header.size(); ++f) {
      if (header[f] == kNames[c]) at[c] = f;
    }
    if (at[c] == header.size()) return false;
  }
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = splitCommas(line);
    std::vector<std::string> row(6);
    for (int c = 0; c < 6; ++c) row[c] = at[c] < fields.size() ? fields[at[c]] : std::string();
    rows.push_back(row);
  }
  return true;
}

std::string meanText(const RunningMean& running) {
  return running.count == 0 ? std::string() : doubleText(running.mean);
}

std::string halfText(const RunningMean& running) {
  const double h = halfWidth95(running);
  return std::isnan(h) ? std::string() : doubleText(h);
}

// The scenario's parameter columns of study.csv, each row's first part.
std::string parameterColumns(const Scenario& scenario) {
  const std::vector<std::string> sources = splitCommas(scenario.value[kStudySources]);
  const std::vector<std::string> rates = splitCommas(scenario.value[kStudyRates]);
  std::string text = scenario.id + "," + scenario.value[kStudyModel];
  for (const std::string& s : sources) text += "," + s;
  for (const std::string& r : rates) text += "," + r;
  for (const int field : {kStudyShape, kStudyCapacity, kStudyOrder, kStudyPrecision, kStudyMaxEvents, kStudyExact}) {
    text += "," + scenario.value[field];
  }
  return text;
}

// The scenario's rows: per device rate, per source.
void appendRows(const Scenario& scenario, const ReplicationSummary& summary,
                const std::vector<std::vector<std::string>>& exact, std::string& csv) {
  const std::string parameters = parameterColumns(scenario);
  for (int i = 1; i <= summary.count; ++i) {
    const SummaryStep& s = summary.step[i];
    const std::string rate = storedRealText(s.rate);
    for (int k = 1; k <= 3; ++k) {
      csv += parameters + "," + rate + "," + std::to_string(k) + "," + meanText(s.P[k]) + "," + halfText(s.P[k]) +
             "," + meanText(s.M[k]) + "," + halfText(s.M[k]) + "," + std::to_string(summary.replications) + "," +
             std::to_string(s.capped) + "," + std::to_string(summary.replications - s.P[k].count);
      const bool haveExact = static_cast<std::size_t>(i) <= exact.size();
      csv += "," + (haveExact ? exact[i - 1][k - 1] : std::string()) + "," +
             (haveExact ? exact[i - 1][k + 2] : std::string()) + "\n";
    }
  }
}

// A canonical value as JSON: numbers as numbers.
Json valueJson(int field, const std::string& text) {
  switch (field) {
    case kStudyModel:
    case kStudyOrder:
      return text;
    case kStudyExact:
      return text == "true";
    case kStudySources:
      return Json::parse("[" + text + "]");
    case kStudyRates: {
      const std::vector<std::string> r = splitCommas(text);
      return Json{{"from", Json::parse(r[0])}, {"to", Json::parse(r[1])}, {"step", Json::parse(r[2])}};
    }
    default:
      return Json::parse(text);
  }
}

// study.json up to its list of scenarios.
std::string studyJsonHead(const Study& study) {
  Json head;
  head["program"] = kBatchName;
  head["version"] = kSmoVersion;
  head["command"] = "study";
  head["name"] = study.name;
  head["studyFile"] = escapedText(study.path);
  head["seed"] = study.seed;
  head["seedGiven"] = study.seedText;
  head["replications"] = study.replications;
  head["scenarioCount"] = scenarioCount(study);
  head["unitCount"] = unitCount(study);
  Json values;
  for (int field = 0; field < kStudyFieldCount; ++field) {
    Json list = Json::array();
    for (const std::string& v : study.values[field]) list.push_back(valueJson(field, v));
    values[studyFieldName(field)] = list;
  }
  head["values"] = values;
  head["order"] =
      "scenarios: per model, every combination of the fields it takes, the last field changing fastest; "
      "unit k: replication (k - 1) mod replications + 1 of scenario (k - 1) div replications + 1";
  head["seedOfUnit"] = "SplitMix64 mix of (study seed XOR FNV-1a 64 of the scenario's text and the replication)";
  // The study file's name is escaped above; any other text that is still
  // not UTF-8 is written as U+FFFD rather than ending the merge.
  std::string text = head.dump(2, ' ', false, Json::error_handler_t::replace);
  text.erase(text.find_last_of('}'));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text + ",\n  \"scenarios\": [";
}

}  // namespace

int mergeStudy(const Study& study, bool report, MergeTally& tally) {
  tally = MergeTally{};
  StudyReport studyReport;
  if (report) beginStudyReport(study, studyReport);
  std::string problem;
  Stream csv{}, json{};
  if (!beginStream(kStudyCsvName, csv, problem) || !beginStream(kStudyJsonName, json, problem)) {
    if (csv.ok) abandonOutput(csv.file);
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  put(csv, kStudyCsvHeader);
  put(json, studyJsonHead(study));

  std::int64_t states[5] = {};
  const std::int64_t scenarios = scenarioCount(study);
  UnitLook look;
  const Scenario& scenario = look.scenario;
  const Unit& unit = look.unit;
  std::string rows;
  std::vector<std::vector<std::string>> exact;
  bool written = true;
  for (std::int64_t s = 1; s <= scenarios && written; ++s) {
    scenarioAt(study, s, look.scenario);
    ReplicationSummary summary{};
    exact.clear();
    Json entry{{"scenario", s}, {"id", scenario.id}};
    for (int field = 0; field < kStudyFieldCount; ++field) {
      if (!scenario.value[field].empty()) entry[studyFieldName(field)] = valueJson(field, scenario.value[field]);
    }
    Json units = Json::array();
    for (int r = 1; r <= study.replications; ++r) {
      lookAtUnit(study, (s - 1) * study.replications + r, true, look);
      UnitState state = look.state;
      std::string& detail = look.detail;
      ++states[static_cast<int>(state)];
      Json u{{"unit", unit.number}, {"replication", r}, {"folder", unit.folder}, {"seed", unit.seed}};
      if (!scenario.textbook) u["clock"] = clockText(look.options.clock);
      u["state"] = unitStateName(state);
      if (!detail.empty()) u["detail"] = detail;
      units.push_back(u);
      if (state == UnitState::done) {
        ReplicationResult result;
        if (readReplicationFile(unit.folder + "/" + kCsvName, result, problem) &&
            addReplication(result, summary, problem)) {
          ++tally.complete;
          if (scenario.value[kStudyExact] == "true" && exact.empty()) {
            readExactValues(unit.folder + "/" + kCsvName, exact);
          }
          continue;
        }
        detail = problem;
        state = UnitState::failed;
      }
      ++tally.missing;
      if (tally.missing <= kNamedMissing) {
        std::fprintf(stderr, "%s\n",
                     problemLine("unit " + std::to_string(unit.number) + " (" + unit.folder + ") is " +
                                 unitStateName(state) + (detail.empty() ? "" : ": " + detail) +
                                 "; it is left out of the merge")
                         .c_str());
      }
    }
    entry["units"] = units;
    if (summary.replications > 0) {
      ++tally.scenarios;
      std::string text;
      formatSummaryCsv(summary, nullptr, text);
      // summary.csv in the scenario's folder, as --replications writes it.
      written = ::chdir(scenario.id.c_str()) == 0;
      written = written && writeOutputFile(kSummaryCsvName, text, problem);
      if (::chdir("..") != 0) written = false;
      rows.clear();
      appendRows(scenario, summary, exact, rows);
      if (report) addScenarioToReport(scenario, summary, exact, studyReport);
      put(csv, rows);
      entry["summary"] = scenario.id + "/" + kSummaryCsvName;
    } else {
      entry["summary"] = nullptr;
    }
    put(json, (s == 1 ? "\n    " : ",\n    ") + entry.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  Json counts;
  for (const UnitState state :
       {UnitState::done, UnitState::pending, UnitState::failed, UnitState::foreign, UnitState::running}) {
    counts[unitStateName(state)] = states[static_cast<int>(state)];
  }
  put(json, "\n  ],\n  \"units\": " + counts.dump() + "\n}\n");
  if (!written) {
    abandonOutput(csv.file);
    abandonOutput(json.file);
    if (problem.empty()) problem = problemLine("could not write a scenario's summary.csv: " + std::string(std::strerror(errno)));
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  if (!endStream(csv, problem) || !endStream(json, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  if (report && !writeStudyReport(studyReport, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  if (tally.missing > kNamedMissing) {
    std::fprintf(stderr, "%s\n",
                 problemLine("and " + std::to_string(tally.missing - kNamedMissing) +
                             " more units are left out (--status lists them)")
                     .c_str());
  }
  return tally.missing > 0 ? kBatchReplicationFailed : 0;
}
