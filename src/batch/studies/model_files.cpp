// study.json's record of a variant study's model files, read back before
// the study's folder is used again.
#include "batch/studies/model_files.h"

#include <fstream>

#include "batch/messages.h"
#include "batch/studies/hashing.h"
#include "platform/escaped_text.h"

// Turns a study's model files into a JSON list of given name, hash and model, and later checks
// such a list, read from study.json in the current folder, against the files as they now are.
// Writer and checker pass names through escapedText and hashes through hashText; changing the
// name's form on one side would hide changes, changing the hash's form would report changes that
// did not happen.
nlohmann::ordered_json modelFilesRecord(const Study& study) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const StudyModelFile& file : study.modelFiles) {
    list.push_back({{"file", escapedText(file.given)},
                    {"hash", hashText(file.hash)},
                    {"model", nlohmann::ordered_json::parse(file.model)}});
  }
  return list;
}

bool modelFilesUnchanged(const Study& study, std::string& problem) {
  if (!variantStudy(study)) return true;
  std::ifstream in(kStudyJsonName, std::ios::binary);
  if (!in) return true;
  // Only the head is kept: the scenarios' entries (one per scenario, any
  // number of them) are read past.
  const nlohmann::json::parser_callback_t head = [](int depth, nlohmann::json::parse_event_t event,
                                                    nlohmann::json& parsed) {
    // Depth 1 is the record's outermost object, so a key of the same name nested deeper is kept.
    return !(depth == 1 && event == nlohmann::json::parse_event_t::key && parsed == "scenarios");
  };
  // The last argument turns exceptions off: text that does not parse yields a discarded value,
  // which the next test lets pass.
  const nlohmann::json record = nlohmann::json::parse(in, head, false);
  if (record.is_discarded() || !record.is_object() || !record.contains("modelFiles") ||
      !record["modelFiles"].is_array()) {
    return true;
  }
  for (const nlohmann::json& entry : record["modelFiles"]) {
    if (!entry.is_object() || !entry.contains("file") || !entry.contains("hash")) continue;
    for (const StudyModelFile& file : study.modelFiles) {
      // A hash that is not a string also counts as different, hence the dump() in the message.
      if (entry["file"] != escapedText(file.given) || entry["hash"] == hashText(file.hash)) continue;
      problem = problemLine(study.path + ": modelFile " + inQuotes(file.given) +
                            " has changed since this study's units ran (study.json records its model as " +
                            (entry["hash"].is_string() ? entry["hash"].get<std::string>() : entry["hash"].dump()) +
                            ", the file now describes " + hashText(file.hash) +
                            "); put the file back, or run the changed study into another --out");
      return false;
    }
  }
  return true;
}
