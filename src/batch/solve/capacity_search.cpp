// The search over the buffer's places.
#include "batch/solve/capacity_search.h"

#include <cstdio>

#include "batch/messages.h"

namespace {

// Tries buffer capacities upwards from 1, solving the model exactly at each, and stops at the
// first whose excess over the targets passes meetsTargets. That capacity and the one below it are
// then solved again from the caller's model. The latest solution that missed is kept, so that when
// no capacity will do, the error line can quote its largest P, and with a target for M its largest
// M, among the sources with a positive rate.
std::string worstText(const ExactSolution& solution, const OneBased<double, 3>& sourceRate, bool withM) {
  int worst = 0;
  for (int k = 1; k <= 3; ++k) {
    if (sourceRate[k] > 0.0 && (worst == 0 || solution.P[k] > solution.P[worst])) worst = k;
  }
  char text[96];
  std::snprintf(text, sizeof text, "P%d = %.6g", worst, solution.P[worst]);
  std::string line = text;
  if (withM) {
    // Starts from a source already known to have a positive rate; the longest wait may belong to a
    // different source than the largest P.
    int longest = worst;
    for (int k = 1; k <= 3; ++k) {
      if (sourceRate[k] > 0.0 && solution.M[k] > solution.M[longest]) longest = k;
    }
    std::snprintf(text, sizeof text, ", M%d = %.6g", longest, solution.M[longest]);
    line += text;
  }
  return line;
}

}  // namespace

bool searchCapacity(const TextbookModel& model, const SolveTargets& targets, CapacitySearch& search,
                    std::string& problem) {
  search = CapacitySearch{};
  TextbookModel searched = model;
  if (!targets.hasM) searched.order = QueueOrder::fifo;
  ExactSolution last;
  for (int capacity = 1; capacity <= kMaxSolvedCapacity; ++capacity) {
    searched.capacity = capacity;
    ExactSolution solution;
    solveTextbookModel(searched, solution);
    ++search.solves;
    // An unsolved capacity ends the search, since skipping it could give an answer that is not the
    // smallest. Failing at 7, for example, reports the targets as not met with at most 6.
    if (!solution.solved) {
      problem = problemLine("--solve capacity: the targets are not met with at most " +
                            std::to_string(capacity - 1) + " places, and " + std::to_string(capacity) +
                            " cannot be solved: " + solution.reason);
      return false;
    }
    if (!meetsTargets(targetExcess(solution, model.sourceRate, targets))) {
      last = solution;
      continue;
    }
    search.capacity = capacity;
    // Starts again from `model`, not `searched`, to get back the queue order that the loop may
    // have replaced.
    TextbookModel at = model;
    at.capacity = capacity;
    solveTextbookModel(at, search.solution);
    search.hasBelow = capacity > 1;
    if (search.hasBelow) {
      at.capacity = capacity - 1;
      solveTextbookModel(at, search.below);
    }
    // Adds the solves made after the loop: an answer of 3 counts 3 + 2 = 5, an answer of 1 counts
    // 1 + 1 = 2.
    search.solves += search.hasBelow ? 2 : 1;
    return true;
  }
  problem = problemLine("--solve capacity: the targets cannot be met at this device rate with up to " +
                        std::to_string(kMaxSolvedCapacity) + " places (at " +
                        std::to_string(kMaxSolvedCapacity) + ": " + worstText(last, model.sourceRate, targets.hasM) +
                        ")");
  return false;
}
