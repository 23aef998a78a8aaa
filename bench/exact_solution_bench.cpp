// Speed of the exact solution of the textbook model at the default sources
// (100, 101, 92, shape 3, four places), per device rate, for last-in
// first-out (the default) and first-in first-out. Each solve is repeated
// for at least a fifth of a second and the best time is printed with the
// per-source P and M.
//
//   exact_solution_bench [device rates...]   (default 10 20 30 50 80 100 200)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "theory/exact_solution.h"

namespace {

using Clock = std::chrono::steady_clock;

double bestSolveSeconds(const TextbookModel& model, ExactSolution& solution) {
  double best = 1e300, spent = 0.0;
  for (int round = 0; round < 3 || spent < 0.2; ++round) {
    const Clock::time_point start = Clock::now();
    solveTextbookModel(model, solution);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::min(best, elapsed);
    spent += elapsed;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> rates;
  for (int i = 1; i < argc; ++i) rates.push_back(std::atof(argv[i]));
  if (rates.empty()) rates = {10, 20, 30, 50, 80, 100, 200};
  for (QueueOrder order : {QueueOrder::lifo, QueueOrder::fifo}) {
    std::printf("%s\n%6s %9s %6s %12s %12s %12s %12s %12s %12s\n",
                order == QueueOrder::lifo ? "last-in first-out" : "first-in first-out", "rate", "ms/solve",
                "states", "P1", "P2", "P3", "M1", "M2", "M3");
    for (double rate : rates) {
      TextbookModel model = defaultTextbookModel(rate);
      model.order = order;
      ExactSolution s;
      const double seconds = bestSolveSeconds(model, s);
      if (!s.solved) {
        std::printf("%6g not solved: %s\n", rate, s.reason.c_str());
        continue;
      }
      std::printf("%6g %9.3f %6.0f %12.6g %12.6g %12.6g %12.6g %12.6g %12.6g\n", rate, seconds * 1e3, s.chainStates,
                  s.P[1], s.P[2], s.P[3], s.M[1], s.M[2], s.M[3]);
    }
  }
  return 0;
}
