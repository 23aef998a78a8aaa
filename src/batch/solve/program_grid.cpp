// The program model's answer on its grid.
#include "batch/solve/program_grid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "batch/export/csv.h"
#include "batch/messages.h"
#include "batch/model.h"
#include "batch/replications/child_processes.h"
#include "batch/replications/folders.h"
#include "batch/replications/result.h"
#include "batch/replications/seeds.h"
#include "batch/sweep_command.h"

// Estimates from repeated simulation where on the rate grid the targets begin to hold. Each
// replication runs as a sweep in its own child process and folder, and the parent then reads the
// result files back into one summary. The step is picked from that summary by comparing the upper
// 95% bounds of P and M with the targets, so the replications must be added before a step is
// looked for.
double upperBound95(const RunningMean& mean) { return mean.mean + halfWidth95(mean); }

// Walks down from the last step and stops at the first miss, so a step that meets the targets
// below a later miss does not count: with 5 steps and a miss at step 3 only, the result is 4.
int firstStepMeetingBounds(const ReplicationSummary& summary, const SolveTargets& targets) {
  int first = 0;
  for (int i = summary.count; i >= 1; --i) {
    bool met = true;
    for (int k = 1; k <= 3; ++k) {
      const double P = upperBound95(summary.step[i].P[k]);
      const double M = upperBound95(summary.step[i].M[k]);
      // A NaN bound fails `<=`, so a source without enough values counts as a miss. M is looked at
      // only when it has a target.
      met = met && P <= targets.P && (!targets.hasM || M <= targets.M);
    }
    if (!met) break;
    first = i;
  }
  return first;
}

int runGridReplications(const BatchOptions& options, std::uint64_t runSeed, int jobs, ReplicationSummary& summary) {
  const int count = options.replications;
  int failures = 0;
  // One element more than the count, as replications are numbered from 1.
  std::vector<bool> failed(static_cast<std::size_t>(count) + 1, false);
  runInChildren(
      count, jobs,
      [&](int replication) {
        // Each child gets its own copy of the options, with the replication, report and solve
        // settings cleared so that it runs one plain sweep in its own folder.
        BatchOptions one = options;
        one.replications = 0;
        one.jobs = 0;
        one.report = false;
        one.solve = SolveSettings{};
        one.outDir = replicationFolder(replication, count);
        setReplicationApart(runSeed, replication, one);
        // The sweep's progress goes to its folder's log, not among the answer's lines.
        ::mkdir(one.outDir.c_str(), 0777);
        // The redirection happens in the child, so the parent's stderr is untouched. If the log
        // cannot be opened, the sweep still runs and its progress stays on the inherited stderr.
        const int log = ::open((one.outDir + "/" + kProgressLogName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (log >= 0) {
          ::dup2(log, STDERR_FILENO);
          ::close(log);
        }
        return runSweep(one);
      },
      [&](int replication, const ChildEnd& end) {
        if (childSucceeded(end)) return;
        failed[static_cast<std::size_t>(replication)] = true;
        ++failures;
        std::fprintf(stderr, "%s\n",
                     problemLine("replication " + std::to_string(replication) + " (" +
                                 replicationFolder(replication, count) + ") failed: " + childEndText(end) + "; see its " + kProgressLogName)
                         .c_str());
      });
  // Adding by number rather than in the order the children ended keeps the rounding of the running
  // means independent of `jobs` and of timing.
  for (int replication = 1; replication <= count; ++replication) {
    if (failed[static_cast<std::size_t>(replication)]) continue;
    const std::string folder = replicationFolder(replication, count);
    ReplicationResult result;
    std::string problem;
    // A child that ended well can still be left out here, when its file cannot be read or does not
    // fit the summary. Those that failed earlier were skipped above, so none is counted twice.
    if (!readReplicationFile(folder + "/" + kCsvName, result, problem) || !addReplication(result, summary, problem)) {
      ++failures;
      std::fprintf(stderr, "%s\n",
                   problemLine("replication " + std::to_string(replication) + " (" + folder +
                               ") is left out: " + problem)
                       .c_str());
    }
  }
  return failures;
}
