// The study file: a JSON description of many sweeps at once. Every field
// that describes a scenario may be given as one value or as a list of
// values; the scenarios are all combinations of the lists (see units.h for
// their order). The file is read and checked whole before anything runs:
// an unknown field, a value of the wrong type and a value no sweep can run
// with are refused in one line that names the field.
//
//   {
//     "name": "orders and capacities",
//     "model": "textbook",
//     "sources": [[100, 101, 92], [50, 50, 50]],
//     "rates": {"from": 20, "to": 30, "step": 5},
//     "shape": 3,
//     "capacity": [2, 4, 8],
//     "order": ["lifo", "fifo"],
//     "precision": 0.1,
//     "maxEvents": 100000,
//     "replications": 4,
//     "seed": 1,
//     "exact": false
//   }
//
// A study of a model file's variant names it in "modelFile" (one name or a
// list; relative to the study file's folder) in place of "model",
// "sources", "shape", "capacity" and "order", which the file describes; it
// varies "rates" (left out: the file's own device rate), "precision",
// "maxEvents", "exact", the replications and the seed:
//
//   {"name": "two variants", "modelFile": ["mm1.json", "md1.json"],
//    "rates": {"from": 1, "to": 2, "step": 0.5}, "replications": 4, "seed": 1}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/studies/scenario.h"

// The study's own records in its folder (see merge.h).
constexpr const char* kStudyCsvName = "study.csv";
constexpr const char* kStudyJsonName = "study.json";

// The field's name in the study file.
const char* studyFieldName(int field);
// Whether the field belongs to the textbook model only: a study that runs
// both models varies such a field over the textbook model's scenarios alone.
bool textbookOnlyField(int field);
// Whether a scenario of this kind takes the field: the program's model
// takes model, sources, rates and maxEvents; the textbook model all but
// modelFile; a model file's variant modelFile, rates, precision, maxEvents
// and exact.
bool scenarioTakes(bool textbook, bool variant, int field);

// A model file a study names: as given, where it is, and the model it
// describes (its canonical JSON, as run.json records it, and the FNV-1a 64
// hash of that text, which names the model in its scenarios' identities).
struct StudyModelFile {
  std::string given;  // as the study file gives it
  std::string path;   // absolute
  std::string model;  // the model's canonical JSON
  std::uint64_t hash;
};

struct Study {
  std::string path;                                   // the file as given
  std::string name;                                   // "name"
  std::vector<std::string> values[kStudyFieldCount];  // each field's values, in the file's order
  int replications;                                   // "replications", 1 by default
  std::uint64_t seed;                                 // "seed", or "clock" as hundredths after midnight
  std::string seedText;                               // how the file gave it: "seed 1", "clock 12:34:56.78"
  std::vector<StudyModelFile> modelFiles;             // "modelFile", one per value; empty: no variant
};

// Whether the study's scenarios are model files' variants.
inline bool variantStudy(const Study& study) { return !study.modelFiles.empty(); }

// The most units a study may have (a Slurm array task number is an int).
constexpr std::int64_t kMaxStudyUnits = 10'000'000;

// Reads and checks the study file at `path`; false, with one line in
// `problem` that names the file and the field, when it cannot be used.
bool readStudyFile(const std::string& path, Study& study, std::string& problem);
// The same from the file's text (`path` only names it in messages).
bool parseStudy(const std::string& path, const std::string& text, Study& study, std::string& problem);
