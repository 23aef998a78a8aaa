// A study on a Slurm cluster: the units still to run as a job array, each
// task `smo-batch --study FILE --out DIR --unit K` (K the task's index) on
// one CPU with its log under DIR/slurm/, and a merge job that starts once
// the array has ended however its tasks ended (--dependency=afterany). The
// scripts are DIR/slurm/units.sbatch and DIR/slurm/merge.sbatch; both are
// submitted with `sbatch --parsable`. Slurm does the scheduling; a rerun
// submits only the units that are still not complete.
//
// Array indices must lie below the cluster's MaxArraySize (1001 unless
// its slurm.conf says otherwise, as scontrol reports it). Units from there
// on are submitted as one array per window of MaxArraySize numbers, each
// with the window's first unit number as the script's argument, which the
// task adds to its index; the merge then waits for all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/studies/study_file.h"

struct SlurmRequest {
  std::string program;    // this program's file, as the tasks call it
  std::string studyPath;  // absolute paths, the same on every node of a shared file system
  std::string outDir;
  int jobs;               // at most this many tasks at once (the array's %M); 0: no limit of ours
  bool report;            // the merge writes the report too
  bool dryRun;            // write the scripts, submit nothing
  std::vector<std::string> options;  // --slurm-option, each an #SBATCH line of both scripts
};

// A list of unit numbers, ascending, as Slurm's array ranges: "1-3,5,7-9".
class ArrayRanges {
 public:
  void add(std::int64_t number);
  const std::string& text() const { return text_; }
  std::int64_t count() const { return count_; }

 private:
  std::string text_;
  std::int64_t first_ = 0, last_ = 0, count_ = 0;
  std::string closed_;
};

// The two scripts' texts; an empty `array` leaves the array to sbatch's
// command line.
std::string unitsScript(const Study& study, const SlurmRequest& request, const std::string& array);
std::string mergeScript(const Study& study, const SlurmRequest& request);

// Writes the scripts and (unless a dry run) submits them, with the study's
// folder as the current folder; returns the exit status.
int submitStudyToSlurm(const Study& study, const SlurmRequest& request);
