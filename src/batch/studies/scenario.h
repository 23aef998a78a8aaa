// The records of a study's scenarios and units: the fields a scenario
// varies, one scenario with its fields' canonical texts, and one unit (one
// scenario × one replication). How they are numbered and named is in
// units.h; how a unit becomes a sweep's command line, in unit_options.h.
#pragma once

#include <cstdint>
#include <string>

// The fields of a scenario, in the order the combinations run through them
// (the last one changes fastest). Every value is held as its canonical
// text, the text smo-batch's own option takes: numbers in their shortest
// form, the three source rates "100,101,92", a range "20,30,5" (from, to,
// step), "true" or "false" for exact, a model file's name as the study
// file gives it.
enum StudyField {
  kStudyModel,
  kStudyModelFile,
  kStudySources,
  kStudyRates,
  kStudyShape,
  kStudyCapacity,
  kStudyOrder,
  kStudyPrecision,
  kStudyMaxEvents,
  kStudyExact,
  kStudyFieldCount
};

struct Scenario {
  std::int64_t number;                     // 1 .. scenarioCount
  bool textbook;                           // its model (a model file's variant is of the textbook model)
  bool variant;                            // a model file's variant
  std::string modelPath;                   // the model file, absolute; empty but for a variant
  std::string value[kStudyFieldCount];     // canonical texts; empty where the model does not take the field
  std::string canonical;                   // "model=textbook\nsources=100,101,92\n..."; a variant's
                                           // "modelFile=" line holds its model's hash, not the name
  std::string id;                          // 12 hexadecimal digits
};

struct Unit {
  std::int64_t number;     // 1 .. unitCount
  std::int64_t scenario;   // its scenario's number
  int replication;         // 1 .. replications
  std::uint64_t identity;  // FNV-1a of the scenario's text and the replication
  std::uint64_t seed;      // from the study's seed and the identity
  std::string folder;      // "<scenario id>/rep-NNN", relative to the study's folder
};
