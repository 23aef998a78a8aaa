// Reading the study file with nlohmann-json: each field's values turned
// into the canonical texts of smo-batch's options, each checked by the
// option parser itself on a sweep that differs from the defaults in that
// value alone, so a study refuses exactly what the command line refuses.
#include "batch/studies/study_file.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "batch/messages.h"
#include "batch/options.h"
#include "batch/replications/seeds.h"
#include "batch/studies/unit_options.h"
#include "batch/studies/hashing.h"
#include "batch/variant_sweep.h"
#include "textbook/engine.h"
#include "theory/variant_chain.h"

namespace {

using Json = nlohmann::json;

constexpr const char* kFieldNames[kStudyFieldCount] = {"model",     "modelFile", "sources",   "rates",
                                                       "shape",     "capacity",  "order",     "precision",
                                                       "maxEvents", "exact"};

// The value each field takes when the file leaves it out: smo-batch's own
// defaults. A variant's rates left out are the file's own device rate
// (the empty text); a model file has no default.
constexpr const char* kFieldDefaults[kStudyFieldCount] = {"program", "",    "100,101,92", "20,30,1", "3",
                                                          "4",       "lifo", "0.1",       "100000000", "false"};

// The options of smo-batch that each field's value reaches, as their
// refusals name them, and the field's own words for them.
struct OptionWords {
  const char* option;
  const char* words;
};
constexpr OptionWords kOptionWords[] = {
    {"--sources", "sources"},     {"--from", "rates.from"},         {"--to", "rates.to"},
    {"--step", "rates.step"},     {"--shape", "shape"},             {"--capacity", "capacity"},
    {"--order", "order"},         {"--precision", "precision"},     {"--max-events", "maxEvents"},
    {"--model", "model"},         {"--exact", "exact"},             {"--model-file", "modelFile"},
};

struct Reader {
  const std::string& path;
  std::string& problem;

  bool refuse(const std::string& what) {
    problem = problemLine(path + ": " + what);
    return false;
  }
};

// The shortest text that reads back as the same double (the option parser
// reads exponents too: 1e-05).
std::string numberText(const Json& value) {
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  char text[40];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value.get<double>());
  return error == std::errc{} ? std::string(text, end) : std::string("nan");
}

// A JSON value shown in a message, cut short when long.
std::string shown(const Json& value) {
  std::string text = value.dump();
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// One value of a field as its canonical text; false when its type is wrong.
bool valueText(Reader& reader, int field, const Json& value, std::string& text) {
  const std::string name = kFieldNames[field];
  switch (field) {
    case kStudyModel:
    case kStudyOrder:
      if (!value.is_string()) {
        return reader.refuse(name + ": " + shown(value) + " is not a text" +
                             (field == kStudyModel ? " (program or textbook)" : " (lifo or fifo)"));
      }
      text = value.get<std::string>();
      return true;
    case kStudyModelFile:
      if (!value.is_string() || value.get<std::string>().empty()) {
        return reader.refuse(name + ": " + shown(value) + " is not the name of a model file, or a list of such");
      }
      text = value.get<std::string>();
      return true;
    case kStudySources:
      if (!value.is_array() || value.size() != 3 || !value[0].is_number() || !value[1].is_number() ||
          !value[2].is_number()) {
        return reader.refuse(name + ": " + shown(value) +
                             " is not three source rates, as in [100, 101, 92], or a list of such");
      }
      text = numberText(value[0]) + "," + numberText(value[1]) + "," + numberText(value[2]);
      return true;
    case kStudyRates: {
      if (!value.is_object()) {
        return reader.refuse(name + ": " + shown(value) +
                             " is not a range, as in {\"from\": 20, \"to\": 30, \"step\": 1}, or a list of such");
      }
      std::string part[3] = {"", "", "1"};
      constexpr const char* kParts[3] = {"from", "to", "step"};
      for (const auto& [key, x] : value.items()) {
        int at = 0;
        while (at < 3 && key != kParts[at]) ++at;
        if (at == 3) return reader.refuse("rates: unknown field \"" + key + "\" (a range has from, to and step)");
        if (!x.is_number()) return reader.refuse("rates." + key + ": " + shown(x) + " is not a number");
        part[at] = numberText(x);
      }
      if (part[0].empty() || part[1].empty()) return reader.refuse("rates: " + shown(value) + " needs from and to");
      text = part[0] + "," + part[1] + "," + part[2];
      return true;
    }
    case kStudyShape:
    case kStudyCapacity:
    case kStudyMaxEvents:
      if (!value.is_number_integer()) {
        return reader.refuse(name + ": " + shown(value) + " is not a whole number");
      }
      text = numberText(value);
      return true;
    case kStudyPrecision:
      if (!value.is_number()) return reader.refuse(name + ": " + shown(value) + " is not a number");
      text = numberText(value);
      return true;
    case kStudyExact:
      if (!value.is_boolean()) return reader.refuse(name + ": " + shown(value) + " is not true or false");
      text = value.get<bool>() ? "true" : "false";
      return true;
  }
  return false;
}

// Whether a JSON value is a list of values of the field rather than one:
// the three source rates are themselves a list.
bool isListOfValues(int field, const Json& value) {
  if (!value.is_array()) return false;
  if (field == kStudySources) return !value.empty() && value[0].is_array();
  return true;
}

// The refusal of the option parser, said in the study file's words.
std::string inFieldWords(std::string line) {
  const std::string prefix = std::string(kBatchName) + ": ";
  if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  for (const OptionWords& words : kOptionWords) {
    const std::string option = words.option;
    for (std::size_t at = line.find(option); at != std::string::npos; at = line.find(option, at)) {
      const std::size_t end = at + option.size();
      const bool whole = end == line.size() || !(std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '-');
      if (whole) {
        line.replace(at, option.size(), words.words);
        at += std::string_view(words.words).size();
      } else {
        at = end;
      }
    }
  }
  return line;
}

// Checks one value by the option parser: the default sweep of its kind
// (a variant of the model file at `modelPath`, when given) with this value
// alone changed; `options` are the probe's.
bool checkValue(Reader& reader, int field, const std::string& text, const std::string& modelPath,
                BatchOptions& options) {
  Scenario probe{};
  probe.variant = !modelPath.empty();
  probe.modelPath = modelPath;
  probe.textbook =
      probe.variant || (field != kStudyModel ? textbookOnlyField(field) || field == kStudyExact : text == "textbook");
  if (field == kStudyModel && text != "program" && text != "textbook") {
    return reader.refuse("model: \"" + text + "\" is not a model; give program (the program's own) or textbook");
  }
  for (int f = 0; f < kStudyFieldCount; ++f) {
    if (scenarioTakes(probe.textbook, probe.variant, f)) probe.value[f] = kFieldDefaults[f];
  }
  if (!probe.variant) probe.value[kStudyModel] = probe.textbook ? "textbook" : "program";
  if (field != kStudyModel) probe.value[field] = text;
  Unit unit{};
  unit.replication = 1;
  std::string refusal;
  if (unitOptions(probe, unit, ".", options, refusal)) return true;
  // The model file is named as the study file gives it.
  const std::string where = inQuotes(modelPath);
  const std::size_t at = refusal.find(where);
  if (probe.variant && at != std::string::npos) refusal.replace(at, where.size(), inQuotes(probe.value[kStudyModelFile]));
  const std::string line = inFieldWords(refusal);
  // A refusal that names no field of its own (the sweep as a whole) is
  // said to be the field's.
  const std::string name = kFieldNames[field];
  const bool named = line.rfind(name + ": ", 0) == 0 || (field == kStudyModelFile && line.rfind(name + " ", 0) == 0);
  return reader.refuse(named ? line : name + ": " + line);
}

// Where a model file the study names is: relative to the study file's
// folder, as an absolute path (the units run in the study's folder).
std::string modelFilePath(const std::string& studyPath, const std::string& given) {
  std::string path = given;
  const std::size_t slash = studyPath.rfind('/');
  if (given.front() != '/' && slash != std::string::npos) path = studyPath.substr(0, slash + 1) + given;
  if (path.front() != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) != nullptr) path = std::string(here) + "/" + path;
  }
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool readField(Reader& reader, int field, const Json& value, Study& study) {
  std::vector<std::string>& values = study.values[field];
  const std::string name = kFieldNames[field];
  std::vector<const Json*> items;
  if (isListOfValues(field, value)) {
    if (value.empty()) return reader.refuse(name + ": an empty list gives no scenario");
    for (const Json& item : value) items.push_back(&item);
  } else {
    items.push_back(&value);
  }
  for (const Json* item : items) {
    std::string text;
    if (!valueText(reader, field, *item, text)) return false;
    for (const std::string& earlier : values) {
      if (earlier == text) return reader.refuse(name + ": " + shown(*item) + " is listed twice");
    }
    BatchOptions options;
    if (field != kStudyModelFile) {
      const std::string probeModel = variantStudy(study) ? study.modelFiles.front().path : std::string();
      if (!checkValue(reader, field, text, probeModel, options)) return false;
    } else {
      StudyModelFile file{text, modelFilePath(study.path, text), "", 0};
      if (!checkValue(reader, field, text, file.path, options)) return false;
      file.model = variantModelJson(options.variant);
      file.hash = fnv1a64(file.model);
      for (const StudyModelFile& earlier : study.modelFiles) {
        if (earlier.hash == file.hash && earlier.model == file.model) {
          return reader.refuse(name + ": " + inQuotes(text) + " describes the same model as " +
                               inQuotes(earlier.given));
        }
      }
      study.modelFiles.push_back(file);
    }
    values.push_back(text);
  }
  return true;
}

// A variant study with "exact": every model file at every device rate of
// every sweep must have exact values, or the units would each refuse it.
bool checkVariantsSolvable(Reader& reader, const Study& study) {
  bool exact = false;
  for (const std::string& e : study.values[kStudyExact]) exact = exact || e == "true";
  if (!exact) return true;
  for (const StudyModelFile& file : study.modelFiles) {
    for (const std::string& rates : study.values[kStudyRates]) {
      Scenario probe{};
      probe.textbook = probe.variant = true;
      probe.modelPath = file.path;
      for (int f = 0; f < kStudyFieldCount; ++f) {
        if (scenarioTakes(true, true, f)) probe.value[f] = kFieldDefaults[f];
      }
      probe.value[kStudyModelFile] = file.given;
      probe.value[kStudyRates] = rates;
      Unit unit{};
      unit.replication = 1;
      BatchOptions options;
      std::string reason;
      if (!unitOptions(probe, unit, ".", options, reason)) return reader.refuse(inFieldWords(reason));
      for (const double rate : variantSweepRates(options)) {
        if (!variantSolvable(atDeviceRate(options.variant, rate), reason)) {
          return reader.refuse("exact: modelFile " + inQuotes(file.given) + ": " + reason);
        }
      }
    }
  }
  return true;
}

bool readSeed(Reader& reader, const Json& file, Study& study) {
  const bool hasSeed = file.contains("seed");
  const bool hasClock = file.contains("clock");
  if (hasSeed == hasClock) {
    return reader.refuse(hasSeed ? "give \"seed\" or \"clock\", not both"
                                 : "\"seed\" (a whole number) or \"clock\" (HH:MM:SS.CC) is needed: every unit's "
                                   "seed is derived from it");
  }
  if (hasSeed) {
    const Json& seed = file["seed"];
    if (!seed.is_number_unsigned()) {
      return reader.refuse("seed: " + shown(seed) + " is not a whole number from 0 to 18446744073709551615");
    }
    study.seed = seed.get<std::uint64_t>();
    study.seedText = "seed " + std::to_string(study.seed);
    return true;
  }
  const Json& clock = file["clock"];
  if (!clock.is_string()) return reader.refuse("clock: " + shown(clock) + " is not a time of day \"HH:MM:SS.CC\"");
  // The option parser reads the time of day, as --clock.
  const std::string text = clock.get<std::string>();
  const char* argv[] = {kBatchName, "--clock", text.c_str()};
  BatchRequest request;
  parseBatchOptions(3, argv, request);
  if (request.command == BatchCommand::refuse) return reader.refuse(inFieldWords(request.text).replace(0, 7, "clock"));
  study.seed = clockRunSeed(request.options.clock);
  study.seedText = "clock " + clockText(request.options.clock);
  return true;
}

}  // namespace

const char* studyFieldName(int field) { return kFieldNames[field]; }

bool scenarioTakes(bool textbook, bool variant, int field) {
  if (variant) {
    return field == kStudyModelFile || field == kStudyRates || field == kStudyPrecision ||
           field == kStudyMaxEvents || field == kStudyExact;
  }
  if (field == kStudyModelFile) return false;
  return textbook || !textbookOnlyField(field);
}

bool textbookOnlyField(int field) {
  return field == kStudyShape || field == kStudyCapacity || field == kStudyOrder || field == kStudyPrecision ||
         field == kStudyExact;
}

bool parseStudy(const std::string& path, const std::string& text, Study& study, std::string& problem) {
  study = Study{};
  study.path = path;
  Reader reader{path, problem};
  Json file;
  try {
    file = Json::parse(text);
  } catch (const Json::parse_error& error) {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
    std::string what = error.what();
    const std::size_t at = what.find("at line");
    return reader.refuse("not JSON: " + (at == std::string::npos ? what : what.substr(at)));
  }
  if (!file.is_object()) return reader.refuse("a study is one JSON object {...}, not " + shown(file));

  for (const auto& [key, value] : file.items()) {
    bool known = key == "name" || key == "replications" || key == "seed" || key == "clock" || key == "arrivalRates";
    for (const char* name : kFieldNames) known = known || key == name;
    if (!known) {
      return reader.refuse("unknown field \"" + key +
                           "\" (a study has name, model, sources or arrivalRates, rates, shape, capacity, order, "
                           "precision, maxEvents, replications, seed or clock, exact; or modelFile in place of "
                           "model, sources, shape, capacity and order)");
    }
  }
  if (!file.contains("name") || !file["name"].is_string() || file["name"].get<std::string>().empty()) {
    return reader.refuse(file.contains("name") ? "name: " + shown(file["name"]) + " is not a text that names the study"
                                               : "\"name\" is needed: the study's name, a text");
  }
  study.name = file["name"].get<std::string>();
  if (file.contains("sources") && file.contains("arrivalRates")) {
    return reader.refuse("give \"sources\" or \"arrivalRates\" (the same), not both");
  }

  // A model file describes the whole model: the fields that describe the
  // three-source model cannot go with it.
  const bool variant = file.contains("modelFile");
  if (variant) {
    std::string given;
    int count = 0;
    for (const char* key : {"model", "sources", "arrivalRates", "shape", "capacity", "order"}) {
      if (!file.contains(key)) continue;
      given += (given.empty() ? "" : ", ") + std::string(key);
      ++count;
    }
    if (count > 0) {
      return reader.refuse(given + (count == 1 ? " cannot" : " cannot each") +
                           " go with modelFile: the model file describes the whole model");
    }
  }
  for (int field = 0; field < kStudyFieldCount; ++field) {
    // The fields are read in order, so a variant's model file is read
    // before the fields checked on it.
    if (!scenarioTakes(true, variant, field)) continue;
    const char* key = field == kStudySources && file.contains("arrivalRates") ? "arrivalRates" : kFieldNames[field];
    if (!file.contains(key)) {
      study.values[field].push_back(variant && field == kStudyRates ? "" : kFieldDefaults[field]);
      continue;
    }
    if (!readField(reader, field, file[key], study)) {
      if (field == kStudySources && key != std::string("sources")) {
        const std::size_t at = problem.find("sources");
        if (at != std::string::npos) problem.replace(at, 7, "arrivalRates");
      }
      return false;
    }
  }
  // A field of the textbook model alone cannot be given for a study of the
  // program's model only.
  bool anyTextbook = variant;
  for (const std::string& model : study.values[kStudyModel]) anyTextbook = anyTextbook || model == "textbook";
  for (int field = 0; field < kStudyFieldCount && !anyTextbook; ++field) {
    if (textbookOnlyField(field) && file.contains(kFieldNames[field])) {
      return reader.refuse(std::string(kFieldNames[field]) +
                           " is for the textbook model only; add \"model\": \"textbook\", or leave it out");
    }
  }

  study.replications = 1;
  if (file.contains("replications")) {
    const Json& r = file["replications"];
    if (!r.is_number_integer() || r.get<std::int64_t>() < 1 || r.get<std::int64_t>() > kMaxReplications) {
      return reader.refuse("replications: " + shown(r) + " is not a whole number from 1 to " +
                           std::to_string(kMaxReplications));
    }
    study.replications = r.get<int>();
  }
  if (!readSeed(reader, file, study)) return false;
  if (variant && !checkVariantsSolvable(reader, study)) return false;

  // The count of units, multiplied out with a bound so it cannot overflow.
  std::int64_t units = 0;
  const std::vector<std::string> models = variant ? std::vector<std::string>{"textbook"} : study.values[kStudyModel];
  for (const std::string& model : models) {
    std::int64_t combinations = study.replications;
    for (int field = kStudyModel + 1; field < kStudyFieldCount; ++field) {
      if (!scenarioTakes(model == "textbook", variant, field)) continue;
      combinations *= static_cast<std::int64_t>(study.values[field].size());
      if (combinations > kMaxStudyUnits) break;
    }
    units += combinations;
    if (units > kMaxStudyUnits) {
      return reader.refuse("the study has more than " + std::to_string(kMaxStudyUnits) +
                           " units (scenarios times replications); split it");
    }
  }
  return true;
}

bool readStudyFile(const std::string& path, Study& study, std::string& problem) {
  // Only a regular file is read: a FIFO would block, a folder reads as nothing.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    problem = problemLine("--study " + inQuotes(path) + " is not a file");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = problemLine("--study " + inQuotes(path) + ": " + std::strerror(errno));
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    problem = problemLine("--study " + inQuotes(path) + ": could not be read");
    return false;
  }
  return parseStudy(path, text.str(), study, problem);
}
