// The merge of a study: every complete unit read back, one scenario at a
// time, into
//   study.csv              the long ("tidy") table: one row per scenario ×
//                          device rate × source, every scenario parameter a
//                          column beside P, M, their 95% half-widths over
//                          the replications, the counts of replications,
//                          capped and stale, and the exact values where asked;
//   <scenario id>/summary.csv   as --replications writes it;
//   study.json             the expanded design and each unit's state.
// A scenario with no complete unit gets no rows. The text of study.csv
// depends on the units' results alone, so it is the same bytes however and
// in whatever order the units ran.
#pragma once

#include <cstdint>

#include "batch/studies/study_file.h"

struct MergeTally {
  std::int64_t complete;   // units read
  std::int64_t missing;    // units not complete (each named on stderr, the first few by name)
  std::int64_t scenarios;  // scenarios with rows
};

// The header of study.csv.
extern const char* const kStudyCsvHeader;

// Before any unit of a study of model files runs: when the study's folder
// (the current folder) has no study.json yet, writes one with the study's
// values and model files and no scenarios ("units": "not merged yet"), so
// that a model file changed before the first merge is noticed too; an
// existing study.json is never replaced here. False, with one line in
// `problem`, when it cannot be written.
bool startStudyRecord(const Study& study, std::string& problem);

// Merges the study with its folder as the current folder; returns the exit
// status: 0, 1 when an output could not be written, 3 when a unit is not
// complete.
int mergeStudy(const Study& study, bool report, MergeTally& tally);
