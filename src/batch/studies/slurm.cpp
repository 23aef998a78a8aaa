// Writing the Slurm scripts and submitting them through sbatch.
#include "batch/studies/slurm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "batch/messages.h"
#include "batch/options.h"
#include "batch/export/output_file.h"
#include "batch/studies/merge.h"
#include "batch/studies/unit_state.h"
#include "batch/studies/units.h"

namespace {

// Turns the units still to run into Slurm job arrays, followed by one merge job that waits for
// them. The submitting function gathers pending and failed units as ranges of array indices,
// writes two scripts into the slurm folder, then prints the sbatch commands or runs them. The
// arrays go first because the merge's dependency is built from their job ids. The folder is made
// relative to the current folder but named under outDir in the scripts, so the two must be the
// same place.
constexpr const char* kSlurmFolder = "slurm";

// A word for the shell, in single quotes.
std::string quoted(const std::string& text) {
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
  // added and the word opened again: it's becomes 'it'\''s'.
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The study's name as a job name: letters, digits, - and _ only.
std::string jobName(const Study& study) {
  std::string name = "smo-";
  for (const char c : study.name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name += plain ? c : '_';
    // The limit counts the "smo-" prefix, so at most 36 characters of the study's name are kept.
    if (name.size() >= 40) break;
  }
  return name;
}

// The directives both scripts share. sbatch stops reading #SBATCH lines at the first command, so a
// caller adds its own directives right after this text and its exec line last.
std::string header(const Study& study, const SlurmRequest& request, const std::string& suffix,
                   const std::string& log) {
  std::string text = "#!/bin/bash\n";
  text += "#SBATCH --job-name=" + jobName(study) + suffix + "\n";
  text += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  text += "#SBATCH --output=" + request.outDir + "/" + kSlurmFolder + "/" + log + "\n";
  for (const std::string& option : request.options) text += "#SBATCH " + option + "\n";
  return text;
}

// Quoted because these words go through bash; the arguments runTool passes reach their program
// with no shell between.
std::string studyArguments(const SlurmRequest& request) {
  return quoted(request.program) + " --study " + quoted(request.studyPath) + " --out " + quoted(request.outDir);
}

// Runs `tool` (sbatch, scontrol) with `args`; its stdout into `output`.
// False, with one line in `problem`, when it did not succeed.
bool runTool(const char* tool, const std::vector<std::string>& args, std::string& output, std::string& problem,
             bool quiet = false) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    problem = problemLine(std::string("could not run ") + tool + ": " + std::strerror(errno));
    return false;
  }
  // Empties the stdio buffers first, so that the child does not start with a copy of unwritten
  // text and earlier output comes out before the tool's.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    if (quiet) {
      // Its complaints (no cluster here) are not ours to show.
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) ::dup2(null, STDERR_FILENO);
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    std::vector<const char*> argv{tool};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    ::execvp(tool, const_cast<char* const*>(argv.data()));
    // Reached only when execvp fails. Status 127 then makes the parent report the failure like a
    // refusal by the tool itself.
    std::fprintf(stderr, "%s\n", problemLine(std::string("could not run ") + tool + ": " + std::strerror(errno)).c_str());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  if (pid < 0) {
    ::close(pipeEnds[0]);
    problem = problemLine(std::string("could not run ") + tool + ": " + std::strerror(errno));
    return false;
  }
  output.clear();
  char buffer[512];
  // Reads to the end before waiting: a child that filled the pipe would otherwise block and never
  // exit. The end is seen only because the parent has closed its own copy of the write end.
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // Names the last argument, so `args` must not be empty.
    problem = problemLine(std::string(tool) + " " + args.back() + " was refused (see its message above)");
    return false;
  }
  return true;
}

// sbatch --parsable: the job id, from "id" or "id;cluster".
bool submit(const std::vector<std::string>& args, std::string& id, std::string& problem) {
  if (!runTool("sbatch", args, id, problem)) return false;
  // "1234;alpha" becomes "1234"; without a semicolon find gives npos and substr keeps the whole
  // text.
  id = id.substr(0, id.find(';'));
  return true;
}

// The cluster's MaxArraySize: array indices run from 0 to one below it.
// Slurm's default, 1001, where scontrol cannot say.
std::int64_t maxArraySize() {
  std::string config, problem;
  if (!runTool("scontrol", {"show", "config"}, config, problem, true)) return 1001;
  const std::size_t at = config.find("MaxArraySize");
  // A name that was not found stays npos here, so the one test below covers both a missing name
  // and a missing equals sign.
  const std::size_t equals = at == std::string::npos ? at : config.find('=', at);
  if (equals == std::string::npos) return 1001;
  const long long size = std::strtoll(config.c_str() + equals + 1, nullptr, 10);
  // strtoll skips the blanks after the equals sign and gives 0 for text that is no number. Such a
  // value must not get through, since the caller divides by the result.
  return size > 1 ? size : 1001;
}

// The units still to run, grouped into windows of array indices below the
// cluster's MaxArraySize: unit u is index u − offset of its window.
struct ArrayWindow {
  std::int64_t offset;
  ArrayRanges ranges;
};

}  // namespace

// Keeps the latest range open and moves it to closed_ when a gap comes. Adding 1, 2, 3 and 5 gives
// "1-3", then "1-3,5". Numbers are expected in rising order: a repeated or lower one starts a
// range of its own. text_ is rebuilt on each call, so it can be read at any point.
void ArrayRanges::add(std::int64_t number) {
  if (count_ > 0 && number == last_ + 1) {
    last_ = number;
  } else {
    if (count_ > 0) closed_ += (closed_.empty() ? "" : ",") + (first_ == last_ ? std::to_string(first_)
                                                                               : std::to_string(first_) + "-" +
                                                                                     std::to_string(last_));
    first_ = last_ = number;
  }
  ++count_;
  const std::string open = first_ == last_ ? std::to_string(first_) : std::to_string(first_) + "-" + std::to_string(last_);
  text_ = closed_ + (closed_.empty() ? "" : ",") + open;
}

std::string unitsScript(const Study& study, const SlurmRequest& request, const std::string& array) {
  std::string text = header(study, request, "", "unit-%a.log");
  if (!array.empty()) {
    text += "#SBATCH --array=" + array + "\n";
  } else {
    text += "# The arrays are given on sbatch's command line, one per window of the cluster's MaxArraySize\n"
            "# units, each with its first unit number as the script's argument.\n";
  }
  text += "# One unit of the study per task (unit: the task's index plus the argument, 0 when none);\n"
          "# smo-batch leaves a complete unit alone.\n";
  // Index 498 with argument 2002 runs unit 2500; with no argument the index is the unit number
  // itself. exec replaces the shell, so the task's exit status is the program's own.
  text += "exec " + studyArguments(request) + " --unit \"$((SLURM_ARRAY_TASK_ID + ${1:-0}))\"\n";
  return text;
}

std::string mergeScript(const Study& study, const SlurmRequest& request) {
  std::string text = header(study, request, "-merge", "merge.log");
  // The dependency is not a directive in the script because the arrays' ids are known only once
  // they have been submitted.
  text += "# Submitted with --dependency=afterany:<the array's job id>: it runs once every task has ended.\n";
  text += "exec " + studyArguments(request) + " --merge" + (request.report ? " --report" : "") + "\n";
  return text;
}

int submitStudyToSlurm(const Study& study, const SlurmRequest& request) {
  for (const std::string& option : request.options) {
    // Each option becomes one #SBATCH line, which a newline would cut in two; rfind from position
    // 0 tests just the first character.
    if (option.find('\n') != std::string::npos || option.rfind("-", 0) != 0) {
      std::fprintf(stderr, "%s\n",
                   problemLine("--slurm-option " + inQuotes(option) +
                               " is not one sbatch option, as in --slurm-option \"--partition=short\"")
                       .c_str());
      return kBatchRefused;
    }
  }
  // The units still to run, one at a time into their windows' ranges.
  const std::int64_t windowSize = maxArraySize();
  std::vector<ArrayWindow> windows;
  std::int64_t pending = 0;
  const std::int64_t count = unitCount(study);
  UnitLook look;
  for (std::int64_t number = 1; number <= count; ++number) {
    lookAtUnit(study, number, true, look);
    if (look.state != UnitState::pending && look.state != UnitState::failed) continue;
    // Integer division rounds down to a multiple of the window size. With 1001, unit 1000 has
    // offset 0 and index 1000, unit 1001 has offset 1001 and index 0, so indices stay below the
    // limit.
    const std::int64_t offset = number / windowSize * windowSize;
    // Unit numbers rise, so a unit belongs to the last window or to a new one, and a window with
    // nothing to run is not created.
    if (windows.empty() || windows.back().offset != offset) windows.push_back({offset, {}});
    windows.back().ranges.add(number - offset);
    ++pending;
  }
  if (pending == 0) {
    std::fprintf(stderr, "every unit of the study is complete or running; nothing submitted (--merge merges them)\n");
    return 0;
  }
  std::string problem;
  if (::mkdir(kSlurmFolder, 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "%s\n", problemLine(std::string("could not make ") + request.outDir + "/" + kSlurmFolder +
                                             ": " + std::strerror(errno))
                                     .c_str());
    return kBatchRefused;
  }
  // Without a given number of jobs the limit is the count of pending units; the cap also keeps the
  // cast to int in range.
  const int limit = request.jobs > 0 ? request.jobs : static_cast<int>(std::min<std::int64_t>(pending, 1000000));
  const std::string unitsPath = request.outDir + "/" + kSlurmFolder + "/units.sbatch";
  const std::string mergePath = request.outDir + "/" + kSlurmFolder + "/merge.sbatch";
  // Units that all lie below MaxArraySize are one array in the script;
  // others are one array per window, given on the command line.
  const bool oneArray = windows.size() == 1 && windows[0].offset == 0;
  // The percent sign sets how many tasks of one array run at once, as in "1-3,5%4". Each window
  // carries it, so several windows together may run more.
  const std::string limitText = "%" + std::to_string(limit);
  if (::chdir(kSlurmFolder) != 0 ||
      !writeOutputFile("units.sbatch", unitsScript(study, request, oneArray ? windows[0].ranges.text() + limitText : ""),
                       problem) ||
      !writeOutputFile("merge.sbatch", mergeScript(study, request), problem) || ::chdir("..") != 0) {
    // An empty problem is taken to mean that a chdir failed, so the line is built from errno.
    if (problem.empty()) problem = problemLine(std::string("could not enter ") + kSlurmFolder + ": " + std::strerror(errno));
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  std::vector<std::vector<std::string>> submissions;
  for (const ArrayWindow& window : windows) {
    std::vector<std::string> args{"--parsable"};
    if (!oneArray) {
      args.push_back("--array=" + window.ranges.text() + limitText);
      // Overrides the script's own --output. Indices repeat from window to window, so the offset
      // keeps the logs apart: unit 1005 in the window at 1001 logs to unit-1001+4.log.
      args.push_back("--output=" + request.outDir + "/" + kSlurmFolder + "/unit-" + std::to_string(window.offset) +
                     "+%a.log");
    }
    args.push_back(unitsPath);
    // Must follow the script's path: what stands after it is passed to the script, here as $1.
    if (!oneArray) args.push_back(std::to_string(window.offset));
    submissions.push_back(args);
  }
  if (request.dryRun) {
    std::printf("wrote %s (%lld units in %zu array%s) and %s; nothing submitted. To submit them:\n",
                unitsPath.c_str(), static_cast<long long>(pending), windows.size(), windows.size() == 1 ? "" : "s",
                mergePath.c_str());
    // Two arrays give afterany:$array1:$array2, printed without single quotes so that the user's
    // shell fills in the ids captured by the lines above.
    std::string after = "afterany";
    for (std::size_t i = 0; i < submissions.size(); ++i) {
      std::string line = "  array" + std::to_string(i + 1) + "=$(sbatch";
      for (const std::string& arg : submissions[i]) line += " " + quoted(arg);
      std::printf("%s)\n", line.c_str());
      after += ":$array" + std::to_string(i + 1);
    }
    std::printf("  sbatch --parsable --dependency=%s %s\n", after.c_str(), quoted(mergePath).c_str());
    return 0;
  }
  // Both texts gather the same job ids: commas for squeue, sacct and the messages, colons for
  // sbatch's dependency.
  std::string ids, after = "afterany";
  for (const std::vector<std::string>& args : submissions) {
    std::string id;
    if (!submit(args, id, problem)) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      // Arrays accepted before the failure stay in the queue; they are not cancelled, so their ids
      // are shown.
      if (!ids.empty()) std::fprintf(stderr, "the arrays %s were submitted; nothing more\n", ids.c_str());
      return kBatchRefused;
    }
    ids += (ids.empty() ? "" : ",") + id;
    after += ":" + id;
  }
  std::string mergeId;
  if (!submit({"--parsable", "--dependency=" + after, mergePath}, mergeId, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::fprintf(stderr, "the arrays %s were submitted; merge after them with: sbatch --dependency=%s %s\n",
                 ids.c_str(), after.c_str(), quoted(mergePath).c_str());
    return kBatchRefused;
  }
  std::printf("submitted job array%s %s: %lld units, at most %d at once%s; merge job %s after it\n"
              "watch them:  squeue -j %s,%s\n"
              "afterwards:  sacct -j %s,%s --format=JobID,JobName,State,ExitCode,Elapsed\n"
              "logs:        %s/%s/\n",
              windows.size() == 1 ? "" : "s", ids.c_str(), static_cast<long long>(pending), limit,
              windows.size() == 1 ? "" : " in each", mergeId.c_str(), ids.c_str(), mergeId.c_str(), ids.c_str(),
              mergeId.c_str(), request.outDir.c_str(), kSlurmFolder);
  // The flush shows whether the buffered report could be written; the jobs stay submitted even
  // when it fails.
  return std::fflush(stdout) == 0 ? 0 : kBatchWriteFailed;
}
