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
#include "batch/replications/variant_summary.h"
#include "batch/studies/model_files.h"
#include "batch/studies/study_report.h"
#include "batch/studies/unit_state.h"
#include "batch/studies/units.h"
#include "platform/escaped_text.h"
#include "platform/version.h"

const char* const kStudyCsvHeader =
    "scenario,model,source1,source2,source3,from,to,step,shape,capacity,order,precision,maxEvents,exact,"
    "rate,source,P,halfP,M,halfM,replications,capped,stale,Pexact,Mexact\n";

const char* const kVariantStudyCsvHeader =
    "scenario,modelFile,from,to,step,precision,maxEvents,exact,"
    "rate,source,P,halfP,M,halfM,T,halfT,U,halfU,replications,capped,Pexact,Mexact,Texact,Uexact\n";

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

// The exact values of a unit's results.csv, the columns `names` (P1exact
// .. M3exact for the three sources), per step; false when it has none.
// Whether the scenario's model file displaces a waiting request when the
// buffer is full (its model as the study read it).
bool displacingModel(const Study& study, const Scenario& scenario) {
  for (const StudyModelFile& file : study.modelFiles) {
    if (file.path != scenario.modelPath) continue;
    const nlohmann::json model = nlohmann::json::parse(file.model, nullptr, false);
    return model.is_object() && model.contains("full") && model["full"] != "refuse";
  }
  return false;
}

bool readExactValues(const std::string& path, const std::vector<std::string>& names,
                     std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::vector<std::string> header = splitCommas(line);
  std::vector<std::size_t> at(names.size());
  for (std::size_t c = 0; c < names.size(); ++c) {
    at[c] = header.size();
    for (std::size_t f = 0; f < header.size(); ++f) {
      if (header[f] == names[c]) at[c] = f;
    }
    if (at[c] == header.size()) return false;
  }
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = splitCommas(line);
    std::vector<std::string> row(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) row[c] = at[c] < fields.size() ? fields[at[c]] : std::string();
    rows.push_back(row);
  }
  return true;
}

// The exact columns of a variant's results.csv: P1exact..Pnexact,
// M1exact.., T1exact.., Uexact.
std::vector<std::string> variantExactNames(int sources) {
  std::vector<std::string> names;
  for (const char* q : {"P", "M", "T"}) {
    for (int k = 1; k <= sources; ++k) names.push_back(q + std::to_string(k) + "exact");
  }
  names.emplace_back("Uexact");
  return names;
}

// A text as one field of a CSV file: quoted when it holds a comma, a quote
// or a line break.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

const std::vector<std::string> kExactNames = {"P1exact", "P2exact", "P3exact", "M1exact", "M2exact", "M3exact"};

// A unit's results.csv whole (a variant's is read by its column names).
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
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

// A variant scenario's parameter columns of study.csv.
std::string variantParameterColumns(const Scenario& scenario) {
  std::string text = scenario.id + "," + csvField(scenario.value[kStudyModelFile]);
  const std::string& rates = scenario.value[kStudyRates];
  text += rates.empty() ? ",,," : "," + rates;  // none: the file's own device rate, in the rate column
  for (const int field : {kStudyPrecision, kStudyMaxEvents, kStudyExact}) text += "," + scenario.value[field];
  return text;
}

// A variant scenario's rows: per device rate, per source, P, M and T with
// their half-widths, U (the device's, on every source's row) and the exact
// values where asked.
void appendVariantRows(const Scenario& scenario, const VariantSummary& summary,
                       const std::vector<std::vector<std::string>>& exact, std::string& csv) {
  const std::string parameters = variantParameterColumns(scenario);
  const int n = summary.sources;
  for (std::size_t i = 0; i < summary.steps.size(); ++i) {
    const VariantSummaryStep& s = summary.steps[i];
    const std::string rate = doubleText(s.rate);
    const std::string device = meanText(s.U) + "," + halfText(s.U);
    const bool haveExact = i < exact.size();
    for (int k = 0; k < n; ++k) {
      csv += parameters + "," + rate + "," + std::to_string(k + 1) + "," + meanText(s.P[k]) + "," + halfText(s.P[k]) +
             "," + meanText(s.M[k]) + "," + halfText(s.M[k]) + "," + meanText(s.T[k]) + "," + halfText(s.T[k]) +
             "," + device + "," + std::to_string(summary.replications) + "," + std::to_string(s.capped);
      for (const int q : {0, 1, 2}) csv += "," + (haveExact ? exact[i][q * n + k] : std::string());
      csv += "," + (haveExact ? exact[i][3 * n] : std::string()) + "\n";
    }
  }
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
    case kStudyModelFile:
    case kStudyOrder:
      return text;
    case kStudyExact:
      return text == "true";
    case kStudySources:
      return Json::parse("[" + text + "]");
    case kStudyRates: {
      if (text.empty()) return nullptr;  // a variant at its file's own device rate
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
    if (study.values[field].empty()) continue;  // a field the study's model does not take
    Json list = Json::array();
    for (const std::string& v : study.values[field]) list.push_back(valueJson(field, v));
    values[studyFieldName(field)] = list;
  }
  head["values"] = values;
  if (variantStudy(study)) head["modelFiles"] = modelFilesRecord(study);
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

bool startStudyRecord(const Study& study, std::string& problem) {
  if (!variantStudy(study)) return true;
  // Written beside, then linked in: link never replaces a study.json that
  // another process (a merge) has written meanwhile.
  Stream record{};
  if (!beginStream(kStudyJsonName, record, problem)) return false;
  put(record, studyJsonHead(study) + "],\n  \"units\": \"not merged yet\"\n}\n");
  bool linked = record.ok && ::fsync(record.file.fd) == 0;
  const int error = linked && ::link(record.file.temporary.c_str(), kStudyJsonName) != 0 ? errno : 0;
  linked = linked && (error == 0 || error == EEXIST);
  if (!linked) {
    problem = record.ok ? problemLine("could not write " + std::string(kStudyJsonName) + ": " +
                                      std::strerror(error != 0 ? error : errno))
                        : record.problem;
  }
  abandonOutput(record.file);
  return linked;
}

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
  put(csv, variantStudy(study) ? kVariantStudyCsvHeader : kStudyCsvHeader);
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
    VariantSummary variant{};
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
        const std::string results = unit.folder + "/" + kCsvName;
        ReplicationResult result;
        const bool added = scenario.variant ? addVariantReplication(fileText(results), variant, problem)
                                            : readReplicationFile(results, result, problem) &&
                                                  addReplication(result, summary, problem);
        if (added) {
          ++tally.complete;
          if (scenario.value[kStudyExact] == "true" && exact.empty()) {
            readExactValues(results, scenario.variant ? variantExactNames(variant.sources) : kExactNames, exact);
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
    if (summary.replications > 0 || variant.replications > 0) {
      ++tally.scenarios;
      std::string text;
      if (scenario.variant) formatVariantSummaryCsv(variant, nullptr, text);
      else formatSummaryCsv(summary, nullptr, text);
      // summary.csv in the scenario's folder, as --replications writes it.
      written = ::chdir(scenario.id.c_str()) == 0;
      written = written && writeOutputFile(kSummaryCsvName, text, problem);
      if (::chdir("..") != 0) written = false;
      rows.clear();
      if (scenario.variant) {
        appendVariantRows(scenario, variant, exact, rows);
        if (report) addVariantScenarioToReport(scenario, variant, exact, displacingModel(study, scenario), studyReport);
      } else {
        appendRows(scenario, summary, exact, rows);
        if (report) addScenarioToReport(scenario, summary, exact, studyReport);
      }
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
