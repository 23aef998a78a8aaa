// The study command line (CLI11), and each command on the study's folder.
#include "batch/studies/study_command.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch/messages.h"
#include "batch/replications/child_processes.h"
#include "batch/options.h"
#include "batch/export/out_folder.h"
#include "batch/export/output_file.h"
#include "batch/studies/merge.h"
#include "batch/studies/model_files.h"
#include "batch/studies/runner.h"
#include "batch/studies/slurm.h"
#include "batch/studies/study_file.h"
#include "batch/studies/unit_run.h"
#include "batch/studies/unit_state.h"
#include "batch/studies/units.h"

namespace {

// The action is fixed while parsing and decides how far runStudyCommand goes: status and units
// return before the study folder would be made, and the others enter it first. run has no flag of
// its own; it is what remains when no action flag is given.
enum class StudyAction { run, status, units, unit, merge, slurm };

// The command line as checked by parseStudyRequest. unit keeps its 0 unless --unit was given, and
// real unit numbers start at 1. A relative studyFile or outDir counts from the folder the program
// was started in, so either one must be resolved before the change of folder or not be used as a
// path after it.
struct StudyRequest {
  std::string studyFile;
  std::string outDir = ".";
  int jobs = 0;  // 0: one per processor
  StudyAction action = StudyAction::run;
  long long unit = 0;
  bool report = false;
  bool dryRun = false;
  std::vector<std::string> slurmOptions;
};

constexpr const char* kStudyHint = "; smo-batch --help lists the options";

// Works in two stages: CLI11 splits the arguments and its exceptions are reworded as one-line
// problems, then the numbers and the combinations of options are checked by hand. On false,
// problem holds the message and request may be partly filled, so the caller must not use it.
bool parseStudyRequest(int argc, const char* const* argv, StudyRequest& request, std::string& problem) {
  CLI::App app{"smo-batch --study", kBatchName};
  app.add_option("--study", request.studyFile)->required();
  app.add_option("--out", request.outDir);
  // Both numbers are taken as text, so that wholeNumber below judges them and words the refusal
  // with the permitted range.
  std::string jobsText, unitText;
  CLI::Option* jobs = app.add_option("--jobs", jobsText);
  CLI::Option* status = app.add_flag("--status");
  CLI::Option* units = app.add_flag("--units");
  CLI::Option* unit = app.add_option("--unit", unitText);
  CLI::Option* merge = app.add_flag("--merge");
  CLI::Option* slurm = app.add_flag("--slurm");
  // One value per --slurm-option: without allow_extra_args(false) the list would also swallow the
  // plain arguments that follow it. Repeating the option adds further entries.
  CLI::Option* slurmOption = app.add_option("--slurm-option", request.slurmOptions)->allow_extra_args(false);
  CLI::Option* dryRun = app.add_flag("--dry-run", request.dryRun);
  app.add_flag("--report", request.report);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      // The message names the first leftover argument alone. One that starts with two dashes is
      // called an unknown option, anything else an unexpected argument.
      const std::vector<std::string> extras = app.remaining();
      const std::string first = extras.empty() ? std::string() : extras.front();
      problem = problemLine((first.rfind("--", 0) == 0 ? "unknown option " + first : "unexpected argument " +
                                                                                        inQuotes(first)) +
                            " with --study (the study file gives the sweeps)" + kStudyHint);
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr ||
               dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
      // "--unit: 1 required TEXT missing": the option's name comes first.
      const std::string what = error.what();
      const std::string name = what.substr(0, what.find(':'));
      const bool once = what.find("At Most") != std::string::npos;
      problem = problemLine(name.rfind("--", 0) == 0 ? name + (once ? " is given more than once; give it once"
                                                                    : " needs a value")
                                                     : std::string("--study FILE is needed") + kStudyHint);
    } else {
      std::string what = error.what();
      // CLI11's text may span several lines; line breaks become spaces to keep the problem on one
      // line.
      for (char& c : what) c = c == '\n' ? ' ' : c;
      problem = problemLine(what + kStudyHint);
    }
    return false;
  }
  // The numbers, read whole: "4x" or "-1" is no number of units.
  const auto wholeNumber = [&](const char* option, const std::string& text, long long low, long long high,
                               long long& value) {
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that does not fit, hence the test that it reached
    // the end: "4x" gives 4 but stops at the x. "-1" is read whole and then fails the lower bound.
    // Empty text and numbers too big for long long come back as a failure.
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (failure == std::errc{} && stop == end && value >= low && value <= high) return true;
    problem = problemLine(std::string(option) + ": " + inQuotes(text) + " is not a whole number from " +
                          std::to_string(low) + " to " + std::to_string(high));
    return false;
  };
  long long number = 0;
  // Without --jobs, request.jobs stays 0, which a local run and a Slurm array interpret
  // differently. The upper bound of 1024 also makes the narrowing to int lossless.
  if (jobs->count() > 0) {
    if (!wholeNumber("--jobs", jobsText, 1, 1024, number)) return false;
    request.jobs = static_cast<int>(number);
  }
  if (unit->count() > 0 && !wholeNumber("--unit", unitText, 1, kMaxStudyUnits, request.unit)) return false;
  // Counts the different action options present, not how often each occurs. "--status --merge"
  // gives 2 and is refused below; with 0 the action stays run.
  int actions = 0;
  const std::pair<CLI::Option*, StudyAction> kinds[] = {{status, StudyAction::status}, {units, StudyAction::units},
                                                        {unit, StudyAction::unit},     {merge, StudyAction::merge},
                                                        {slurm, StudyAction::slurm}};
  for (const auto& [option, action] : kinds) {
    if (option->count() == 0) continue;
    ++actions;
    request.action = action;
  }
  if (actions > 1) {
    problem = problemLine("--status, --units, --unit, --merge and --slurm are each a command of their own; give one");
    return false;
  }
  // This and the two checks after it need the final action, so they must follow the loop above.
  if (jobs->count() > 0 && request.action != StudyAction::run && request.action != StudyAction::slurm) {
    problem = problemLine("--jobs says how many units run at once, so it goes with a run or --slurm only");
    return false;
  }
  if ((slurmOption->count() > 0 || dryRun->count() > 0) && request.action != StudyAction::slurm) {
    problem = problemLine(std::string(slurmOption->count() > 0 ? "--slurm-option" : "--dry-run") +
                          " goes with --slurm only");
    return false;
  }
  if (request.report && request.action != StudyAction::run && request.action != StudyAction::merge &&
      request.action != StudyAction::slurm) {
    problem = problemLine("--report is made by the merge, so it goes with a run, --merge or --slurm");
    return false;
  }
  return true;
}

// Resolves against the current folder, so the result depends on whether it is called before or
// after the chdir to the study folder. When realpath fails, the path comes back as given, possibly
// still relative.
std::string absolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// This program's own file, for the units' child processes and the Slurm
// scripts.
std::string programFile() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length. If the
  // link cannot be read, the bare program name is used instead.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "smo-batch";
  return std::string(path, static_cast<std::size_t>(n));
}

// Makes the study folder when missing (with its parents) and enters it.
bool enterStudyFolder(const std::string& folder, std::string& problem) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    // Only a missing folder is made. Other errors, such as a parent that may not be searched, are
    // reported with the system's own reason.
    if (errno != ENOENT) {
      problem = problemLine("--out " + inQuotes(folder) + ": " + std::strerror(errno));
      return false;
    }
    // Units started at once (GNU parallel, a Slurm array) may each make it:
    // one that finds it made by another goes on.
    if (!makeOutFolder(folder, problem)) return false;
  } else if (!S_ISDIR(info.st_mode)) {
    problem = problemLine("--out " + inQuotes(folder) + " is not a folder");
    return false;
  }
  if (::chdir(folder.c_str()) != 0) {
    problem = problemLine("--out " + inQuotes(folder) + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

// --status and --units: every unit's state, one at a time.
int listUnits(const Study& study, bool studyFolderExists, bool numbersOnly) {
  // One counter per UnitState, indexed by the enum's numeric value. A new state, or a new order of
  // them, needs this size and the indices in the summary below changed too.
  std::int64_t states[5] = {};
  const std::int64_t count = unitCount(study);
  UnitLook look;
  for (std::int64_t number = 1; number <= count; ++number) {
    // A study folder not yet made has every unit pending.
    if (studyFolderExists) lookAtUnit(study, number, true, look);
    else unitAt(study, number, look.scenario, look.unit);
    const UnitState state = look.state;
    const Unit& unit = look.unit;
    const std::string& detail = look.detail;
    ++states[static_cast<int>(state)];
    if (numbersOnly) {
      // Units that are running or foreign are left out as well as the done ones, so a runner fed
      // with this list does not start them.
      if (state == UnitState::pending || state == UnitState::failed) std::printf("%lld\n", static_cast<long long>(number));
      continue;
    }
    if (state == UnitState::failed) {
      std::printf("unit %lld (%s) failed: %s; see %s/%s\n", static_cast<long long>(number), unit.folder.c_str(),
                  detail.c_str(), unit.folder.c_str(), kUnitLogName);
    } else if (state == UnitState::foreign) {
      std::printf("unit %lld (%s) holds a sweep of other parameters: %s\n", static_cast<long long>(number),
                  unit.folder.c_str(), detail.c_str());
    } else if (state == UnitState::running) {
      std::printf("unit %lld (%s) is running: %s\n", static_cast<long long>(number), unit.folder.c_str(),
                  detail.c_str());
    }
  }
  if (!numbersOnly) {
    // The words are not in the order of the indices: running is states[4] and is printed before
    // foreign, states[3].
    std::printf("study \"%s\": %lld units (%lld scenarios x %d replications): %lld done, %lld pending, %lld failed, "
                "%lld running, %lld foreign\n",
                study.name.c_str(), static_cast<long long>(count), static_cast<long long>(scenarioCount(study)),
                study.replications, static_cast<long long>(states[0]), static_cast<long long>(states[1]),
                static_cast<long long>(states[2]), static_cast<long long>(states[4]),
                static_cast<long long>(states[3]));
  }
  // Output to a file or pipe is buffered, so a full disk may show up only at this flush. Its
  // failure becomes the exit status, lest a cut-off list pass for a whole one.
  return std::fflush(stdout) == 0 ? 0 : kBatchWriteFailed;
}

int merge(const Study& study, const StudyRequest& request) {
  MergeTally tally;
  const int status = mergeStudy(study, request.report, tally);
  // The summary is also printed for kBatchReplicationFailed; with any other nonzero status it is
  // withheld and the status alone is returned.
  if (status == 0 || status == kBatchReplicationFailed) {
    std::fprintf(stderr, "merged %lld of %s into %s; %s and %s are in %s\n", static_cast<long long>(tally.complete),
                 counted(static_cast<long long>(unitCount(study)), "unit", "units").c_str(),
                 counted(static_cast<long long>(tally.scenarios), "scenario", "scenarios").c_str(), kStudyCsvName,
                 kStudyJsonName, nameText(request.outDir).c_str());
  }
  return status;
}

}  // namespace

bool isStudyCommand(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Accepts "--study FILE" and "--study=FILE". A longer name that merely begins with --study
    // does not match.
    if (arg == "--study" || arg.rfind("--study=", 0) == 0) return true;
  }
  return false;
}

int runStudyCommand(int argc, const char* const* argv) {
  StudyRequest request;
  std::string problem;
  if (!parseStudyRequest(argc, argv, request, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }
  Study study;
  if (!readStudyFile(request.studyFile, study, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }
  // Must come before any chdir: a relative study file would otherwise be looked up inside the
  // study folder. Unit processes and Slurm tasks get this absolute path.
  const std::string studyPath = absolutePath(request.studyFile);
  // It has to be a named local, which lasts until the function returns; an unnamed temporary would
  // be destroyed on this very line.
  const OutputSignalGuard removeTemporariesOnSignal;  // the units' children inherit it
  if (request.action == StudyAction::status || request.action == StudyAction::units) {
    // Looking changes nothing: a study folder not yet made has every unit pending.
    struct stat info {};
    const bool exists = ::stat(request.outDir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (exists && ::chdir(request.outDir.c_str()) != 0) {
      std::fprintf(stderr, "%s\n", problemLine("--out " + inQuotes(request.outDir) + ": " + std::strerror(errno)).c_str());
      return kBatchRefused;
    }
    if (exists && !modelFilesUnchanged(study, problem)) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return kBatchRefused;
    }
    return listUnits(study, exists, request.action == StudyAction::units);
  }
  // The order matters: the model files are checked once the study folder is the current one, and
  // not at all if it could not be entered.
  if (!enterStudyFolder(request.outDir, problem) || !modelFilesUnchanged(study, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }
  // Taken from "." because the chdir is done: with "--out results", resolving request.outDir here
  // would look for results/results.
  const std::string outDir = absolutePath(".");
  // The study record is started just for commands that will run or submit units. A merge, a Slurm
  // dry run and a unit number past the end skip it: in a study of 12 units, --unit 13 goes
  // straight to runStudyUnit.
  const bool runsUnits = request.action == StudyAction::run ||
                         (request.action == StudyAction::unit && request.unit <= unitCount(study)) ||
                         (request.action == StudyAction::slurm && !request.dryRun);
  if (runsUnits && !startStudyRecord(study, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  switch (request.action) {
    case StudyAction::unit:
      return runStudyUnit(study, request.unit);
    case StudyAction::merge:
      return merge(study, request);
    case StudyAction::slurm: {
      // The values are matched to SlurmRequest's fields by position. Three strings and later two
      // bools stand side by side, so swapping neighbours would still compile. A jobs value of 0 is
      // passed on and means no limit.
      SlurmRequest slurm{programFile(), studyPath, outDir, request.jobs, request.report, request.dryRun,
                         request.slurmOptions};
      return submitStudyToSlurm(study, slurm);
    }
    case StudyAction::run: {
      // Here 0 jobs becomes the number of available processors, unlike for Slurm above.
      const int jobs = request.jobs > 0 ? request.jobs : availableProcessors();
      RunTally tally;
      runStudyLocally(study, programFile(), studyPath, outDir, jobs, tally);
      std::fprintf(stderr, "%lld units: %lld complete before, %lld run now, %lld failed, %lld left to other processes, "
                   "%lld refused; %d at a time\n",
                   static_cast<long long>(unitCount(study)), static_cast<long long>(tally.complete),
                   static_cast<long long>(tally.ran), static_cast<long long>(tally.failed),
                   static_cast<long long>(tally.busy), static_cast<long long>(tally.foreign), jobs);
      // The merge follows even when units failed, so the results that are complete still get
      // merged.
      const int status = merge(study, request);
      // A nonzero merge status wins. If the merge returns 0 but, say, one unit failed or was
      // refused as foreign, the result is kBatchReplicationFailed. Units left to other processes
      // do not count as failures.
      return status != 0 ? status : (tally.failed + tally.foreign > 0 ? kBatchReplicationFailed : 0);
    }
    // Both were answered before the switch, so these cases are here to name every action.
    case StudyAction::status:
    case StudyAction::units:
      break;
  }
  return kBatchRefused;
}
