// run.json: how the results beside it were made, so that a results folder
// explains itself: the program and its version, the parameters, the clock
// and the time of day each realization seeded from, the event cap, when the
// run started and ended, and how each realization ended.
#pragma once

#include <string>

#include "batch/batch_steps.h"
#include "batch/options.h"
#include "results/results_table.h"

constexpr const char* kJsonName = "run.json";

// The record of a sweep: "command" "sweep", "sources", "range" (from, to),
// "step", "clock" ("fixed" or "system"), "maxEvents" (null: no cap),
// "started" and "ended" (UTC, ISO 8601), and per realization its step,
// rate, "seededFrom" (HH:MM:SS.CC), events and "end" ("converged" or
// "capped"). Of --show ("command" "show"): the file shown and its steps.
void formatRunJson(const BatchOptions& options, const ResultsTable& table, const BatchSteps& steps,
                   std::string& json);
// Writes `json` as run.json in the current folder, whole or not at all; on
// failure `problem` holds one line saying why.
bool writeJsonFile(const std::string& json, std::string& problem);
