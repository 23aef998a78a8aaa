// run.json of a replicated run, with nlohmann-json.
#include "batch/replications/record.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "batch/messages.h"
#include "batch/export/json.h"
#include "batch/export/output_file.h"
#include "batch/export/real_text.h"
#include "batch/replications/seeds.h"
#include "batch/replications/summary.h"
#include "batch/replications/runner.h"
#include "platform/version.h"

namespace {

// The textbook model's replications differ by their generator seed, the
// program's by the clock they seed from.
nlohmann::ordered_json replicationEntry(const BatchOptions& options, std::uint64_t runSeed, int replication) {
  nlohmann::ordered_json entry = {{"replication", replication},
                                  {"folder", replicationFolder(replication, options.replications)}};
  if (options.model == SweepModel::textbook) {
    entry["seed"] = replicationSeed(runSeed, replication);
  } else {
    entry["clock"] = clockText(replicationClock(runSeed, replication));
  }
  return entry;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool writeReplicationRecord(const BatchOptions& options, std::uint64_t runSeed, int failed,
                            std::chrono::system_clock::time_point started, std::chrono::system_clock::time_point ended,
                            std::string& problem) {
  nlohmann::ordered_json record;
  record["program"] = kBatchName;
  record["version"] = kSmoVersion;
  record["command"] = "replications";
  addRunParameters(options, record);
  record["started"] = utcText(started);
  record["ended"] = utcText(ended);
  record["replications"] = options.replications;
  record["failed"] = failed;
  record["runSeed"] = runSeed;
  if (options.model == SweepModel::textbook) {
    record["seedOfReplication"] = "runSeed + (i - 1) * 0x9E3779B97F4A7C15 mod 2^64, the --seed of replication i";
  } else {
    record["clockOfReplication"] = "(runSeed + (i - 1) * " + std::to_string(kClockStride) + ") mod " +
                                   std::to_string(kHundredthsPerDay) + " hundredths of a second after midnight";
  }
  record["summary"] = kSummaryCsvName;
  // The record without its last brace; the list of replications follows.
  std::string head = record.dump(2);
  head.erase(head.find_last_of('}'));
  while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) head.pop_back();
  head += options.model == SweepModel::textbook ? ",\n  \"replicationSeeds\": [" : ",\n  \"replicationClocks\": [";

  // Whole or not at all, as every output: through a temporary file.
  OutputFile out;
  if (!beginOutput(kJsonName, out, problem)) return false;
  bool ok = writeAll(out.fd, head);
  for (int i = 1; ok && i <= options.replications; ++i) {
    ok = writeAll(out.fd, (i == 1 ? "\n    " : ",\n    ") + replicationEntry(options, runSeed, i).dump());
  }
  ok = ok && writeAll(out.fd, "\n  ]\n}\n");
  if (!ok) {
    problem = problemLine(std::string("could not write ") + kJsonName + ": " + std::strerror(errno));
    abandonOutput(out);
    return false;
  }
  return finishOutput(out, problem);
}
