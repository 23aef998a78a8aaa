// smo-batch --solve: the design question answered through the one command
// sequence. With the textbook model the answer is found from the exact
// solution before anything is written (targets that cannot be met are
// refused then, with nothing written), and --verify simulates at it; with
// the program's model the replications run on the grid first. The answer
// goes to stdout, solve.json to --out, and with --report the report of it.
#pragma once

#include "batch/options.h"

// Answers options.solve; returns the exit status.
int runSolve(const BatchOptions& options);
