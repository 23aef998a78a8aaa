// The local runner of a study: every unit not yet complete, each as a child
// `smo-batch --study FILE --out DIR --unit K` of this very program, at most
// J at once, so that it runs exactly what GNU parallel or a Slurm array
// task runs. The units are walked one at a time, never held as a list.
#pragma once

#include <cstdint>
#include <string>

#include "batch/studies/study_file.h"

struct RunTally {
  std::int64_t complete;  // already complete before the run
  std::int64_t ran;       // run now and ended with status 0
  std::int64_t failed;    // run now and failed, or could not be started
  std::int64_t busy;      // held by another process, left to it
  std::int64_t foreign;   // folders holding other parameters, refused
};

// Runs the units with the study's folder as the current folder; `program`
// is this program's file, `studyPath` and `outDir` the absolute paths the
// children are given.
void runStudyLocally(const Study& study, const std::string& program, const std::string& studyPath,
                     const std::string& outDir, int jobs, RunTally& tally);
