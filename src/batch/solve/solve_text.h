// The answer on stdout: one line with the answer and the values there (the
// exact P and M, or the program's means with their 95% half-widths), then
// with --verify one line per source, the simulations' intervals beside the
// exact values.
#pragma once

#include <string>

#include "batch/options.h"
#include "batch/solve/solve_outcome.h"

void formatSolveText(const BatchOptions& options, const SolveOutcome& outcome, std::string& text);

// A device rate in ten significant digits, the way the answer is shown.
std::string rateText(double rate);
// A value in six significant digits, or "<1e-290" when it underflowed.
std::string valueText(double value, bool underflow);
// "P <= 0.01" or "P <= 0.01 and M <= 0.002".
std::string targetsText(const SolveTargets& targets);
