// What a design question found, whichever way it was answered: the record
// the line on stdout, solve.json and the report are all made from.
#pragma once

#include <chrono>
#include <cstdint>

#include "batch/replications/summary.h"
#include "batch/solve/capacity_search.h"
#include "batch/solve/rate_search.h"
#include "batch/replications/variant_summary.h"
#include "batch/solve/targets.h"
#include "batch/solve/variant_search.h"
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
  // A model file's variant: its exact values, or its simulation estimates.
  bool variant;
  VariantSolution variantSolution;          // --solve rate, exact: at the answer (`rate` holds the search)
  VariantCapacitySearch variantCapacity;    // --solve capacity, exact
  // By simulation: one step per grid rate (--solve rate), or per capacity
  // tried from 0 (--solve capacity, every step at --rate); the answer is
  // step gridStep (1-based).
  VariantSummary variantGrid;
  bool verified;                // --verify ran
  Verification verification;
  VariantSummaryStep variantVerification;   // --verify of a variant's exact answer
  std::chrono::system_clock::time_point started, ended;
};

// The answer's device rate: the rate found, --rate, or the grid rate.
double answerRate(const SolveOutcome& outcome);
// The answer's capacity (--solve capacity).
int answerCapacity(const SolveOutcome& outcome);
// The exact values at the answer (textbook model).
const ExactSolution& answerSolution(const SolveOutcome& outcome);
// The exact values at the answer (a variant with them).
const VariantSolution& answerVariantSolution(const SolveOutcome& outcome);
