// run.json: how the results beside it were made, so that a results folder
// explains itself: the program and its version, the parameters, the clock
// and the time of day each realization seeded from, the event cap, when the
// run started and ended, and how each realization ended.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/stored_real.h"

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

// The pieces every run.json is made of: a wall-clock time as UTC in ISO 8601
// (2026-12-24T04:50:01Z), and a stored real as the number of its shortest
// text, the CSV's (0.7, not the 0.69999999999982 its stored bits are as a
// double; either reads back as the same stored real).
std::string utcText(std::chrono::system_clock::time_point time);
// What a run was asked to do, into `record`: "sources", "range", "step",
// "model" (and the textbook model's "shape", "capacity", "order",
// "precision", "seed", "exact"), "clock" and "clockValue", "maxEvents".
void addRunParameters(const BatchOptions& options, nlohmann::ordered_json& record);
double realNumber(Real value);
