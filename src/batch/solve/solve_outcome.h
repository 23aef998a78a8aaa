// What a design question found, whichever way it was answered: the record
// the line on stdout, solve.json and the report are all made from.
#pragma once

#include <chrono>
#include <cstdint>

#include "batch/replications/summary.h"
#include "batch/solve/capacity_search.h"
#include "batch/solve/rate_search.h"
#include "batch/solve/targets.h"
#include "batch/solve/verify.h"

struct SolveOutcome {
  SolveQuestion question;
  SolveTargets targets;
  bool exact;                   // from the exact solution; false: a simulation estimate on the program's grid
  RateSearch rate;              // --solve rate, textbook model
  CapacitySearch capacity;      // --solve capacity
  double capacityRate;          // --rate of --solve capacity
  // The program's model: the replications' summary and the answer's step.
  ReplicationSummary summary;
  int gridStep;                 // 1-based step of `summary`
  int failures;
  std::uint64_t runSeed;
  bool verified;                // --verify ran
  Verification verification;
  std::chrono::system_clock::time_point started, ended;
};

// The answer's device rate: the rate found, --rate, or the grid rate.
double answerRate(const SolveOutcome& outcome);
// The exact values at the answer (textbook model).
const ExactSolution& answerSolution(const SolveOutcome& outcome);
