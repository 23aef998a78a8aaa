// Writing the Slurm scripts and submitting them through sbatch.
#include "batch/studies/slurm.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch/messages.h"
#include "batch/options.h"
#include "batch/export/output_file.h"
#include "batch/studies/merge.h"
#include "batch/studies/unit_state.h"
#include "batch/studies/units.h"

namespace {

constexpr const char* kSlurmFolder = "slurm";

// A word for the shell, in single quotes.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The study's name as a job name: letters, digits, - and _ only.
std::string jobName(const Study& study) {
  std::string name = "smo-";
  for (const char c : study.name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name += plain ? c : '_';
    if (name.size() >= 40) break;
  }
  return name;
}

std::string header(const Study& study, const SlurmRequest& request, const std::string& suffix,
                   const std::string& log) {
  std::string text = "#!/bin/bash\n";
  text += "#SBATCH --job-name=" + jobName(study) + suffix + "\n";
  text += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  text += "#SBATCH --output=" + request.outDir + "/" + kSlurmFolder + "/" + log + "\n";
  for (const std::string& option : request.options) text += "#SBATCH " + option + "\n";
  return text;
}

std::string studyArguments(const SlurmRequest& request) {
  return quoted(request.program) + " --study " + quoted(request.studyPath) + " --out " + quoted(request.outDir);
}

// Runs sbatch with `args`; its stdout (the job id with --parsable) into
// `output`. False, with one line in `problem`, when it did not succeed.
bool runSbatch(const std::vector<std::string>& args, std::string& output, std::string& problem) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    problem = problemLine(std::string("could not run sbatch: ") + std::strerror(errno));
    return false;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    std::vector<const char*> argv{"sbatch"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    ::execvp("sbatch", const_cast<char* const*>(argv.data()));
    std::fprintf(stderr, "%s\n", problemLine(std::string("could not run sbatch: ") + std::strerror(errno)).c_str());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  if (pid < 0) {
    ::close(pipeEnds[0]);
    problem = problemLine(std::string("could not run sbatch: ") + std::strerror(errno));
    return false;
  }
  output.clear();
  char buffer[512];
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
    problem = problemLine("sbatch " + args.back() + " was refused (see its message above); nothing more submitted");
    return false;
  }
  // --parsable prints "id" or "id;cluster".
  output = output.substr(0, output.find(';'));
  return true;
}

}  // namespace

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
  text += "#SBATCH --array=" + array + "\n";
  text += "# One unit of the study per task; smo-batch leaves a complete unit alone.\n";
  text += "exec " + studyArguments(request) + " --unit \"$SLURM_ARRAY_TASK_ID\"\n";
  return text;
}

std::string mergeScript(const Study& study, const SlurmRequest& request) {
  std::string text = header(study, request, "-merge", "merge.log");
  text += "# Submitted with --dependency=afterany:<the array's job id>: it runs once every task has ended.\n";
  text += "exec " + studyArguments(request) + " --merge" + (request.report ? " --report" : "") + "\n";
  return text;
}

int submitStudyToSlurm(const Study& study, const SlurmRequest& request) {
  for (const std::string& option : request.options) {
    if (option.find('\n') != std::string::npos || option.rfind("-", 0) != 0) {
      std::fprintf(stderr, "%s\n",
                   problemLine("--slurm-option " + inQuotes(option) +
                               " is not one sbatch option, as in --slurm-option \"--partition=short\"")
                       .c_str());
      return kBatchRefused;
    }
  }
  // The units still to run, one at a time into their ranges.
  ArrayRanges ranges;
  const std::int64_t count = unitCount(study);
  UnitLook look;
  for (std::int64_t number = 1; number <= count; ++number) {
    lookAtUnit(study, number, true, look);
    if (look.state == UnitState::pending || look.state == UnitState::failed) ranges.add(number);
  }
  if (ranges.count() == 0) {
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
  const int limit = request.jobs > 0 ? request.jobs : static_cast<int>(std::min<std::int64_t>(ranges.count(), 1000000));
  const std::string array = ranges.text() + "%" + std::to_string(limit);
  const std::string unitsPath = request.outDir + "/" + kSlurmFolder + "/units.sbatch";
  const std::string mergePath = request.outDir + "/" + kSlurmFolder + "/merge.sbatch";
  if (::chdir(kSlurmFolder) != 0 || !writeOutputFile("units.sbatch", unitsScript(study, request, array), problem) ||
      !writeOutputFile("merge.sbatch", mergeScript(study, request), problem) || ::chdir("..") != 0) {
    if (problem.empty()) problem = problemLine(std::string("could not enter ") + kSlurmFolder + ": " + std::strerror(errno));
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  if (request.dryRun) {
    std::printf("wrote %s (%lld units) and %s; nothing submitted. To submit them:\n"
                "  array=$(sbatch --parsable %s)\n"
                "  sbatch --parsable --dependency=afterany:$array %s\n",
                unitsPath.c_str(), static_cast<long long>(ranges.count()), mergePath.c_str(),
                quoted(unitsPath).c_str(), quoted(mergePath).c_str());
    return 0;
  }
  std::string arrayId, mergeId;
  if (!runSbatch({"--parsable", unitsPath}, arrayId, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }
  if (!runSbatch({"--parsable", "--dependency=afterany:" + arrayId, mergePath}, mergeId, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::fprintf(stderr, "the array %s was submitted; merge after it with: sbatch --dependency=afterany:%s %s\n",
                 arrayId.c_str(), arrayId.c_str(), quoted(mergePath).c_str());
    return kBatchRefused;
  }
  std::printf("submitted job array %s: %lld units, at most %d at once; merge job %s after it\n"
              "watch them:  squeue -j %s,%s\n"
              "afterwards:  sacct -j %s,%s --format=JobID,JobName,State,ExitCode,Elapsed\n"
              "logs:        %s/%s/\n",
              arrayId.c_str(), static_cast<long long>(ranges.count()), limit, mergeId.c_str(), arrayId.c_str(),
              mergeId.c_str(), arrayId.c_str(), mergeId.c_str(), request.outDir.c_str(), kSlurmFolder);
  return std::fflush(stdout) == 0 ? 0 : kBatchWriteFailed;
}
