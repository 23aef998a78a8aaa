// run.json of a replicated run, with nlohmann-json.
#include "batch/replication_record.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "batch/batch_messages.h"
#include "batch/output_file.h"
#include "batch/replication_seeds.h"
#include "batch/replication_summary.h"
#include "batch/replications.h"
#include "platform/version.h"

namespace {

// The ordered JSON type keeps the keys in the order written here, so each entry reads number,
// folder, clock.
nlohmann::ordered_json replicationEntry(std::uint64_t runSeed, int replication, int count) {
  return {{"replication", replication},
          {"folder", replicationFolder(replication, count)},
          {"clock", clockText(replicationClock(runSeed, replication))}};
}

// Loops because write may take only part of the bytes; `done` marks where the next call resumes.
// On false, errno holds the cause for the caller's message.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is supplied; otherwise the message could name
      // a stale error.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Builds the fixed fields in memory, then streams the clock list into the same JSON object by
// hand. The pieces are valid JSON only once the closing text is written.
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
    // Null stands for no cap, so that 0 is not read as a limit of zero events.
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
  // Reopens the finished object: the outer brace is the last one in the dump, and trimming the
  // whitespace before it lets the comma follow the summary value directly.
  head.erase(head.find_last_of('}'));
  while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) head.pop_back();
  head += ",\n  \"replicationClocks\": [";

  // Whole or not at all, as every output: through a temporary file.
  OutputFile out;
  if (!beginOutput(kRunRecordName, out, problem)) return false;
  bool ok = writeAll(out.fd, head);
  for (int i = 1; ok && i <= options.replications; ++i) {
    // The separator goes before each entry, so no comma trails the last one.
    ok = writeAll(out.fd, (i == 1 ? "\n    " : ",\n    ") + replicationEntry(runSeed, i, options.replications).dump());
  }
  ok = ok && writeAll(out.fd, "\n  ]\n}\n");
  if (!ok) {
    // The message is built before abandonOutput, whose own calls could change errno.
    problem = problemLine(std::string("could not write ") + kRunRecordName + ": " + std::strerror(errno));
    abandonOutput(out);
    return false;
  }
  return finishOutput(out, problem);
}
