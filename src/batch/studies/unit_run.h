// One unit of a study, run alone: `smo-batch --study FILE --out DIR --unit K`,
// the command every runner calls (the local one, GNU parallel, a Slurm
// array task). It takes the unit's lock, leaves a complete unit or one run
// by another process alone, refuses a folder that holds another sweep, and
// otherwise runs the plain sweep of the unit into its folder in a child
// process, the sweep's messages going to progress.log there.
#pragma once

#include <cstdint>

#include "batch/studies/study_file.h"

// Runs unit `number` of `study` with the study's folder as the current
// folder; returns the exit status: 0 when the unit is complete (now or
// before) or left to the process that holds it, 2 when it is refused, 3
// when its sweep failed ("failed" in its folder says how).
int runStudyUnit(const Study& study, std::int64_t number);
