// run.json of a replicated run, with nlohmann-json.
#include <csignal>
#include "batch/replications/record.h"

#include <string>
#include <nlohmann/json.hpp>

#include "batch/messages.h"
#include "batch/export/json.h"
#include "batch/export/output_file.h"
#include "batch/model.h"
#include "batch/replications/seeds.h"
#include "batch/replications/summary.h"
#include "platform/version.h"

namespace {

// Writes run.json in two stages: the run's parameters and outcome are built as one JSON object in
// memory, then its closing brace is cut off and the replications are streamed after it as text,
// one entry per line. Ordered JSON keeps the keys in the order they are added. A failed write
// stops the rest, and the output is finished only after every part was written.
nlohmann::ordered_json replicationEntry(const BatchOptions& options, std::uint64_t runSeed, int replication) {
  nlohmann::ordered_json entry = {{"replication", replication},
                                  {"folder", replicationFolder(replication, options.replications)}};
  addReplicationMark(options, runSeed, replication, entry);
  return entry;
}

}  // namespace

bool writeReplicationRecord(const BatchOptions& options, std::uint64_t runSeed, int failed,
                            std::chrono::system_clock::time_point started, std::chrono::system_clock::time_point ended,
                            std::string& problem, int interruptedBy, int summarized) {
  nlohmann::ordered_json record;
  record["program"] = kBatchName;
  record["version"] = kSmoVersion;
  record["command"] = "replications";
  addRunParameters(options, record);
  record["started"] = utcText(started);
  record["ended"] = utcText(ended);
  record["replications"] = options.replications;
  record["failed"] = failed;
  // Zero means the run was not interrupted, and the key is then left out altogether.
  if (interruptedBy != 0) {
    record["interrupted"] = {{"signal", stopSignalName(interruptedBy)},
                             {"summarized", summarized}};
  }
  record["runSeed"] = runSeed;
  addReplicationRule(options, record);
  record["summary"] = kSummaryCsvName;
  // The record without its last brace; the list of replications follows.
  std::string head = record.dump(2);
  // The last brace is the outer object's own. The line break before it goes too, so the comma
  // added next directly follows the summary value.
  head.erase(head.find_last_of('}'));
  while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) head.pop_back();
  head += std::string(",\n  \"") + replicationListName(options) + "\": [";

  // Whole or not at all, as every output: through a temporary file.
  FileReplacement out;
  bool ok = beginOutput(kJsonName, out, problem) && writeOutput(out, head, problem);
  // The first entry has no comma before it and later ones do, so the list stays valid JSON without
  // knowing which entry is last.
  for (int i = 1; ok && i <= options.replications; ++i) {
    ok = writeOutput(out, (i == 1 ? "\n    " : ",\n    ") + replicationEntry(options, runSeed, i).dump(), problem);
  }
  return ok && writeOutput(out, "\n  ]\n}\n", problem) && finishOutput(out, problem);
}
