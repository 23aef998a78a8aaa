// A unit as the sweep it runs: the smo-batch command line of one scenario
// × one replication, and the options that command line reads to.
#pragma once

#include <string>
#include <vector>

#include "batch/studies/scenario.h"

struct BatchOptions;

// The smo-batch command line of the unit's sweep into `outDir` (without the
// program name): what the unit runs, and what reruns it by hand.
std::vector<std::string> unitArguments(const Scenario& scenario, const Unit& unit, const std::string& outDir);
// The options of that command line; false, with the refusal in `problem`,
// when the sweep cannot run.
bool unitOptions(const Scenario& scenario, const Unit& unit, const std::string& outDir, BatchOptions& options,
                 std::string& problem);
