// run.json of a replicated run, with nlohmann-json.
#include "batch/replication_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "batch/batch_messages.h"
#include "batch/replication_seeds.h"
#include "batch/replication_summary.h"
#include "batch/replications.h"
#include "platform/version.h"

namespace {

nlohmann::ordered_json replicationEntry(std::uint64_t runSeed, int replication, int count) {
  return {{"replication", replication},
          {"folder", replicationFolder(replication, count)},
          {"clock", clockText(replicationClock(runSeed, replication))}};
}

}  // namespace

bool writeReplicationRecord(const BatchOptions& options, std::uint64_t runSeed, std::string& problem) {
  nlohmann::ordered_json record;
  record["program"] = kBatchName;
  record["version"] = kSmoVersion;
  record["model"] = "program";
  record["sources"] = {options.sourceRate[1].value(), options.sourceRate[2].value(), options.sourceRate[3].value()};
  record["from"] = options.rateFrom.value();
  record["to"] = options.rateTo.value();
  record["step"] = options.rateStep.value();
  if (options.maxEvents != 0) {
    record["maxEvents"] = options.maxEvents;
  } else {
    record["maxEvents"] = nullptr;
  }
  record["replications"] = options.replications;
  record["runSeed"] = runSeed;
  record["runSeedFrom"] = options.clockFixed ? "--clock" : "the system clock";
  record["clockOfReplication"] = "(runSeed + (i - 1) * " + std::to_string(kClockStride) + ") mod " +
                                 std::to_string(kHundredthsPerDay) + " hundredths of a second after midnight";
  record["summary"] = kSummaryCsvName;
  // The record without its last brace; the list of replications follows.
  std::string head = record.dump(2);
  head.erase(head.find_last_of('}'));
  while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) head.pop_back();
  head += ",\n  \"replicationClocks\": [";

  std::FILE* file = std::fopen(kRunRecordName, "wb");
  bool ok = file != nullptr && std::fputs(head.c_str(), file) >= 0;
  for (int i = 1; ok && i <= options.replications; ++i) {
    const std::string entry = (i == 1 ? "\n    " : ",\n    ") + replicationEntry(runSeed, i, options.replications).dump();
    ok = std::fputs(entry.c_str(), file) >= 0;
  }
  ok = ok && std::fputs("\n  ]\n}\n", file) >= 0;
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) problem = problemLine(std::string("could not write ") + kRunRecordName + ": " + std::strerror(errno));
  return ok;
}
