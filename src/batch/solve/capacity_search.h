// --solve capacity: the smallest number of buffer places, 1 to 64, at which
// every source meets its targets at a given device rate, with the exact
// values there and at one place fewer. The capacities are tried upwards
// from 1 and the first that meets the targets is the answer (more places
// lower P but lengthen the waits, so with a target for M no later one is
// assumed to meet them). Without a target for M each capacity is solved in
// first-in first-out order (the same P, far cheaper), and the answer and
// the one below it in the model's own order.
#pragma once

#include <string>

#include "batch/solve/targets.h"
#include "textbook/model.h"
#include "theory/exact_solution.h"

inline constexpr int kMaxSolvedCapacity = 64;

struct CapacitySearch {
  int capacity;           // the answer
  ExactSolution solution; // at the answer
  bool hasBelow;          // capacity > 1
  ExactSolution below;    // at capacity - 1
  int solves;
};

// Searches the capacities of `model` (its capacity is ignored) at its device
// rate; false with one line in `problem` when none meets the targets or a
// capacity cannot be solved before one does.
bool searchCapacity(const TextbookModel& model, const SolveTargets& targets, CapacitySearch& search,
                    std::string& problem);
