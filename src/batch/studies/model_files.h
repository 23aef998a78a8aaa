// The model files of a variant study as study.json records them, and the
// check that they still describe the models the study's units ran. A
// changed model is another scenario (its identity holds the model's hash),
// so its units never mix with the old ones; the check says so in one line
// before anything runs, rather than leaving the old units aside unnoticed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "batch/studies/study_file.h"

// study.json's "modelFiles": per model file, as given, its model and hash.
nlohmann::ordered_json modelFilesRecord(const Study& study);

// Whether every model file study.json (in the current folder) records
// under a name the study gives still describes the model recorded there;
// false with one line in `problem` naming the first that does not. A
// folder without study.json, or whose study.json records no model files,
// passes.
bool modelFilesUnchanged(const Study& study, std::string& problem);
