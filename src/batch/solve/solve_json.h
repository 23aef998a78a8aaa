// solve.json: the design question and its answer, so that a folder explains
// itself: the program and its version, "command" "solve", the question, the
// inputs (sources, the model, the targets, --rate or the program's grid),
// "answer" ("rate" or "capacity", "exact" true or "estimate" "simulation"),
// "values" there (P and M per source; null where a value underflowed, with
// "underflow" listing which), "below" (one place fewer, --solve capacity),
// "iterations" (the search: its bracket, grid, root finder and solves; the
// program model's replications and per grid rate the upper bounds of P),
// "verify" (the simulations' means, half-widths, the exact values and
// whether each lies inside), "started" and "ended".
#pragma once

#include <string>

#include "batch/options.h"
#include "batch/solve/solve_outcome.h"

constexpr const char* kSolveJsonName = "solve.json";

void formatSolveJson(const BatchOptions& options, const SolveOutcome& outcome, std::string& json);
