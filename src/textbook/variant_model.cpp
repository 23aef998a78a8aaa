// The model file: reading it field by field, so that a wrong field is named,
// and writing a model back in the same form.
#include "textbook/variant_model.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A failed read: the field's path and what is wrong with it.
struct Refusal {
  // Has the form "field: what"; it begins with a dot when the field sits at the top level and was
  // named from an empty path.
  std::string line;
};

// Leaves the whole read at the first wrong field; readVariantModel catches the throw and turns it
// into its problem line. Being noreturn, it can stand at the end of functions that must return a
// value.
[[noreturn]] void refuse(const std::string& field, const std::string& what) { throw Refusal{field + ": " + what}; }

std::string shown(const Json& value) { return value.dump(); }

// The key must be present, so callers test for it first.
double positiveNumber(const Json& object, const std::string& path, const char* key) {
  const Json& value = object.at(key);
  const std::string field = path + "." + key;
  if (!value.is_number()) refuse(field, shown(value) + " is not a number");
  const double x = value.get<double>();
  // The negated comparison also turns away a NaN, which x <= 0 would let through.
  if (!(x > 0) || !std::isfinite(x)) refuse(field, shown(value) + " must be above 0");
  return x;
}

// Only the keys in `allowed` may appear.
void onlyKeys(const Json& object, const std::string& path, std::initializer_list<const char*> allowed,
              const std::string& whose) {
  // Callers run this before they look for missing fields, so a misspelt key is reported under its
  // own name and not as the absence of the right one.
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* key : allowed) known = known || it.key() == key;
    if (!known) refuse(path + "." + it.key(), "not a field of " + whose);
  }
}

// The mean, from "mean" or "rate" (one of them, not both).
double meanOf(const Json& object, const std::string& path) {
  const bool mean = object.contains("mean");
  const bool rate = object.contains("rate");
  if (mean && rate) refuse(path + ".rate", "give the mean or the rate, not both");
  if (!mean && !rate) refuse(path + ".mean", "missing (give \"mean\" or \"rate\" = 1 / mean)");
  // Distributions are kept by their mean alone: a rate of 4 becomes a mean of 0.25, and a model
  // written back shows the mean.
  return mean ? positiveNumber(object, path, "mean") : 1.0 / positiveNumber(object, path, "rate");
}

// The path is carried along only for messages: with the path "sources[2]", a bad cv is reported as
// "sources[2].cv: ...". Each kind first restricts its keys, then checks its own parameters, then
// builds the distribution.
Distribution readDistribution(const Json& object, const std::string& path) {
  if (!object.is_object()) refuse(path, shown(object) + " is not an object");
  if (!object.contains("distribution")) refuse(path + ".distribution", "missing");
  const Json& kind = object.at("distribution");
  // A kind that is not a string becomes its JSON text, such as 5 or null, which matches none of
  // the names and so reaches the refusal at the end.
  const std::string kindText = kind.is_string() ? kind.get<std::string>() : shown(kind);
  if (kindText == "exponential") {
    onlyKeys(object, path, {"distribution", "mean", "rate"}, "an exponential distribution");
    return exponentialDistribution(meanOf(object, path));
  }
  if (kindText == "erlang") {
    onlyKeys(object, path, {"distribution", "mean", "rate", "phases"}, "an erlang distribution");
    if (!object.contains("phases")) refuse(path + ".phases", "missing (an erlang distribution's k)");
    const Json& phases = object.at("phases");
    // The type test comes first because get would convert a fraction silently; 3.0 is refused too,
    // as JSON numbers with a decimal point are not stored as integers. The range is tested as long
    // long, before the narrowing to int.
    if (!phases.is_number_integer() || phases.get<long long>() < 1 || phases.get<long long>() > kMaxErlangPhases) {
      refuse(path + ".phases", shown(phases) + " is not a whole number from 1 to " + std::to_string(kMaxErlangPhases));
    }
    return erlangDistribution(phases.get<int>(), meanOf(object, path));
  }
  if (kindText == "hyperexponential") {
    onlyKeys(object, path, {"distribution", "mean", "rate", "cv"}, "a hyperexponential distribution");
    if (!object.contains("cv")) refuse(path + ".cv", "missing (the coefficient of variation, at least 1)");
    const double cv = positiveNumber(object, path, "cv");
    if (cv < 1) refuse(path + ".cv", shown(object.at("cv")) + " is below 1 (a hyperexponential's cv is at least 1)");
    return hyperexponentialDistribution(meanOf(object, path), cv);
  }
  if (kindText == "constant") {
    onlyKeys(object, path, {"distribution", "mean", "rate"}, "a constant distribution");
    return constantDistribution(meanOf(object, path));
  }
  if (kindText == "uniform") {
    // A uniform is given by its ends, so "mean" and "rate" are refused here as unknown fields.
    onlyKeys(object, path, {"distribution", "a", "b"}, "a uniform distribution");
    for (const char* end : {"a", "b"}) {
      if (!object.contains(end)) refuse(path + "." + end, "missing (a uniform lies on [a, b])");
      if (!object.at(end).is_number() || !std::isfinite(object.at(end).get<double>())) {
        refuse(path + "." + end, shown(object.at(end)) + " is not a number");
      }
    }
    const double a = object.at("a").get<double>();
    const double b = object.at("b").get<double>();
    if (a < 0) refuse(path + ".a", shown(object.at("a")) + " is below 0 (a time is never negative)");
    // Equal ends are refused as well: a = b = 2 would be a constant, which has a kind of its own.
    if (!(b > a)) refuse(path + ".b", shown(object.at("b")) + " must be above a");
    return uniformDistribution(a, b);
  }
  refuse(path + ".distribution",
         shown(kind) + " is not a distribution; give exponential, erlang, hyperexponential, constant or uniform");
}

template <class E, std::size_t N>
E readChoice(const Json& root, const char* key, const char* const (&names)[N], const E (&values)[N], E fallback) {
  // The fallback covers an absent key only; a key that is present with null or a misspelt name is
  // refused.
  if (!root.contains(key)) return fallback;
  const Json& value = root.at(key);
  std::string list;
  for (std::size_t i = 0; i < N; ++i) {
    if (value.is_string() && value.get<std::string>() == names[i]) return values[i];
    // Builds the list for the message while searching, giving "fifo, lifo, priority or random" for
    // the four disciplines. Names and values are paired by position, so both arrays must keep the
    // same order.
    list += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(names[i]);
  }
  refuse(key, shown(value) + " is not one of " + list);
}

// Fills the model as it goes, so a refusal after the sources check leaves it partly filled;
// callers may use it only when the read succeeds.
void readModel(const Json& root, VariantModel& model) {
  if (!root.is_object()) refuse("the model", "the file holds no JSON object");
  // The empty path makes an unknown key appear as ".speed", whose leading dot readVariantModel
  // strips.
  onlyKeys(root, "", {"sources", "service", "capacity", "discipline", "full"}, "a model");
  if (!root.contains("sources")) refuse("sources", "missing (a list of 1 to 16 interval distributions)");
  const Json& sources = root.at("sources");
  if (!sources.is_array() || sources.empty() || sources.size() > kMaxVariantSources) {
    refuse("sources", "must be a list of 1 to " + std::to_string(kMaxVariantSources) + " distributions");
  }
  model = VariantModel{};
  model.sourceCount = static_cast<int>(sources.size());
  for (int k = 1; k <= model.sourceCount; ++k) {
    // The JSON array counts from 0 and the model from 1; messages use the model's number, so the
    // first entry is "sources[1]".
    model.interval[k] = readDistribution(sources[k - 1], "sources[" + std::to_string(k) + "]");
  }
  if (!root.contains("service")) refuse("service", "missing (the service time's distribution)");
  model.service = readDistribution(root.at("service"), "service");
  // The defaults for absent fields, four places here and lifo and refuse below, are the capacity
  // and order of defaultTextbookSettings with refusal when full.
  model.capacity = 4;
  if (root.contains("capacity")) {
    const Json& capacity = root.at("capacity");
    if (!capacity.is_number_integer() || capacity.get<long long>() < 0 ||
        capacity.get<long long>() > kMaxVariantCapacity) {
      refuse("capacity", shown(capacity) + " is not a whole number from 0 to " + std::to_string(kMaxVariantCapacity));
    }
    model.capacity = capacity.get<int>();
  }
  static const char* const disciplineNames[] = {"fifo", "lifo", "priority", "random"};
  static const Discipline disciplines[] = {Discipline::fifo, Discipline::lifo, Discipline::priority,
                                           Discipline::random};
  model.discipline = readChoice(root, "discipline", disciplineNames, disciplines, Discipline::lifo);
  static const char* const fullNames[] = {"refuse", "displace-newest", "displace-lowest-priority"};
  static const WhenFull fulls[] = {WhenFull::refuse, WhenFull::displaceNewest, WhenFull::displaceLowestPriority};
  model.whenFull = readChoice(root, "full", fullNames, fulls, WhenFull::refuse);
}

// Writes just the fields that readDistribution accepts for the kind, since a surplus one would be
// refused on reading back. The ordered JSON type keeps them in the order they are set.
OrderedJson distributionJson(const Distribution& d) {
  OrderedJson j;
  j["distribution"] = distributionName(d.kind);
  if (d.kind == DistributionKind::uniform) {
    j["a"] = d.low;
    j["b"] = d.high;
    return j;
  }
  j["mean"] = d.mean;
  if (d.kind == DistributionKind::erlang) j["phases"] = d.phases;
  if (d.kind == DistributionKind::hyperexponential) j["cv"] = d.cv;
  return j;
}

}  // namespace

bool readVariantModel(const std::string& text, VariantModel& model, std::string& problem) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::parse_error& error) {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
    std::string what = error.what();
    // The search text has a space, so it skips "parse_error" in the bracketed prefix and finds the
    // readable part with the line and column.
    const std::size_t at = what.find("parse error");
    problem = "not JSON: " + (at == std::string::npos ? what : what.substr(at));
    return false;
  }
  try {
    readModel(root, model);
  } catch (const Refusal& refusal) {
    problem = refusal.line[0] == '.' ? refusal.line.substr(1) : refusal.line;
    return false;
  }
  return true;
}

// Defaults are written out too, so the text states the capacity, discipline and full rule even
// where the file left them out.
std::string variantModelJson(const VariantModel& model) {
  OrderedJson j;
  OrderedJson sources = OrderedJson::array();
  for (int k = 1; k <= model.sourceCount; ++k) sources.push_back(distributionJson(model.interval[k]));
  j["sources"] = sources;
  j["service"] = distributionJson(model.service);
  j["capacity"] = model.capacity;
  j["discipline"] = disciplineName(model.discipline);
  j["full"] = whenFullName(model.whenFull);
  return j.dump();
}

bool allPhaseType(const VariantModel& model) {
  for (int k = 1; k <= model.sourceCount; ++k) {
    if (!isPhaseType(model.interval[k])) return false;
  }
  return isPhaseType(model.service);
}

VariantModel atDeviceRate(const VariantModel& model, double deviceRate) {
  VariantModel scaled = model;
  // The factor is the wanted mean over the present one: a mean of 0.5 at device rate 4 gives 1 /
  // (4 * 0.5) = 0.5, hence a mean of 0.25. The device rate must be above 0.
  scaled.service = scaledDistribution(model.service, 1.0 / (deviceRate * model.service.mean));
  return scaled;
}

// These names must match disciplineNames in readModel, or a written model could not be read back.
const char* disciplineName(Discipline discipline) {
  switch (discipline) {
    case Discipline::fifo:
      return "fifo";
    case Discipline::lifo:
      return "lifo";
    case Discipline::priority:
      return "priority";
    case Discipline::random:
      return "random";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// Paired with fullNames in readModel in the same way; a new enumerator needs an entry in both
// places.
const char* whenFullName(WhenFull whenFull) {
  switch (whenFull) {
    case WhenFull::refuse:
      return "refuse";
    case WhenFull::displaceNewest:
      return "displace-newest";
    case WhenFull::displaceLowestPriority:
      return "displace-lowest-priority";
  }
  return "";
}
