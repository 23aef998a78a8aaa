// The scenarios and units of a study from their numbers: mixed-radix
// decoding of the scenario number over the fields its model takes.
#include "batch/studies/units.h"

#include <cstdio>

namespace {

// The scenarios of one model: every combination of the fields it takes.
std::int64_t combinationsOf(const Study& study, bool textbook) {
  // The product of the list sizes of the fields taken: 3 rates and 2 precisions, with one value in
  // each other field, give 6. An empty list for a field that is taken makes it 0.
  std::int64_t count = 1;
  for (int field = kStudyModel + 1; field < kStudyFieldCount; ++field) {
    if (!scenarioTakes(textbook, variantStudy(study), field)) continue;
    count *= static_cast<std::int64_t>(study.values[field].size());
  }
  return count;
}

}  // namespace

std::int64_t scenarioCount(const Study& study) {
  // A study of model files ignores the "model" list and is one single block.
  if (variantStudy(study)) return combinationsOf(study, true);
  std::int64_t count = 0;
  for (const std::string& model : study.values[kStudyModel]) count += combinationsOf(study, model == "textbook");
  return count;
}

std::int64_t unitCount(const Study& study) { return scenarioCount(study) * study.replications; }

// Reads the number as mixed-radix digits, one per field taken. With two lists of 2 and 3 values,
// scenario 5 leaves rest 4: the last field takes index 4 mod 3 = 1, rest becomes 1, and the field
// before it takes index 1. The number must lie in 1 .. scenarioCount, as nothing here checks it.
void scenarioAt(const Study& study, std::int64_t number, Scenario& scenario) {
  scenario.number = number;
  std::int64_t rest = number - 1;
  scenario.variant = variantStudy(study);
  scenario.modelPath.clear();
  if (scenario.variant) {
    scenario.textbook = true;
    scenario.value[kStudyModel].clear();
  } else {
    std::size_t model = 0;
    // Skips whole blocks of earlier models: with blocks of 6 and 4, scenario 8 has rest 7, passes
    // the first and becomes rest 1 in the second. The last model is taken without a test.
    for (; model + 1 < study.values[kStudyModel].size(); ++model) {
      const std::int64_t block = combinationsOf(study, study.values[kStudyModel][model] == "textbook");
      if (rest < block) break;
      rest -= block;
    }
    const std::string& modelText = study.values[kStudyModel][model];
    scenario.textbook = modelText == "textbook";
    scenario.value[kStudyModel] = modelText;
  }
  // The last field changes fastest.
  std::size_t modelFile = 0;
  for (int field = kStudyFieldCount - 1; field > kStudyModel; --field) {
    // A field not taken uses up no digit. This must be the same test as in combinationsOf, or the
    // numbers and the counts would no longer agree.
    if (!scenarioTakes(scenario.textbook, scenario.variant, field)) {
      scenario.value[field].clear();
      continue;
    }
    const auto size = static_cast<std::int64_t>(study.values[field].size());
    const auto at = static_cast<std::size_t>(rest % size);
    scenario.value[field] = study.values[field][at];
    // The position is kept because modelFiles runs parallel to this field's values, and the path
    // and hash are read from it below.
    if (field == kStudyModelFile) modelFile = at;
    rest /= size;
  }
  // A variant is its model, not the file's name: the identity holds the
  // hash of the model the file describes.
  scenario.canonical.clear();
  // Written in field order, although the digits were decoded backwards. Fields without a value
  // leave no line. A change to this text changes each id, and with it the folder names and seeds.
  for (int field = 0; field < kStudyFieldCount; ++field) {
    if (scenario.value[field].empty()) continue;
    const bool model = field == kStudyModelFile;
    if (model) scenario.modelPath = study.modelFiles[modelFile].path;
    scenario.canonical += std::string(studyFieldName(field)) + "=" +
                          (model ? hashText(study.modelFiles[modelFile].hash) : scenario.value[field]) +
                          "\n";
  }
  scenario.id = shortHash(fnv1a64(scenario.canonical));
}

std::string unitReplicationFolder(int replication) {
  // Room for "rep-", the longest int with its sign and the final zero; replication 7 gives rep-007
  // and 1000 gives rep-1000.
  char text[24];
  std::snprintf(text, sizeof text, "rep-%03d", replication);
  return text;
}

void unitOf(const Study& study, const Scenario& scenario, int replication, Unit& unit) {
  unit.scenario = scenario.number;
  unit.replication = replication;
  // The inverse of the split in unitAt: with 3 replications, scenario 2 and replication 1 make
  // unit 4, and unit 4 gives back 3 / 3 + 1 = 2 and 3 mod 3 + 1 = 1.
  unit.number = (scenario.number - 1) * study.replications + replication;
  // Built from the canonical text and not from the unit's number, so values added to the study may
  // renumber a unit without changing its folder or its hash.
  unit.identity = fnv1a64(scenario.canonical + "replication=" + std::to_string(replication) + "\n");
  unit.seed = mixSeed(study.seed, unit.identity);
  unit.folder = scenario.id + "/" + unitReplicationFolder(replication);
}

void unitAt(const Study& study, std::int64_t number, Scenario& scenario, Unit& unit) {
  const std::int64_t r = study.replications;
  // An empty canonical text marks a scenario not filled yet. Otherwise only the number is
  // compared, so a scenario kept from another study must not be passed in.
  if (scenario.number != (number - 1) / r + 1 || scenario.canonical.empty()) {
    scenarioAt(study, (number - 1) / r + 1, scenario);
  }
  unitOf(study, scenario, static_cast<int>((number - 1) % r + 1), unit);
}
