// Speed and memory of the exact solution of the textbook model, per device
// rate: the default sources (100, 101, 92, shape 3, four places) in both
// orders, then 16 places with last-in first-out, then 64 places in both
// orders. Each solve is repeated for at least a fifth of a second (and at
// least three times) and the best time is printed with the per-source P
// and M, the states of the chain and the terms of the series; each part
// ends with the peak resident memory of the process so far.
//
//   exact_solution_bench [device rates...]   (defaults: 10 20 30 50 80 100 200;
//                                              the larger buffers add 0.6 1 and 1000)
#include <sys/resource.h>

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

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void benchPart(const char* title, int capacity, QueueOrder order, const std::vector<double>& rates) {
  std::printf("%s, %s\n%8s %10s %6s %5s %12s %12s %12s %12s %12s %12s\n", title,
              order == QueueOrder::lifo ? "last-in first-out" : "first-in first-out", "rate", "ms/solve", "states",
              "terms", "P1", "P2", "P3", "M1", "M2", "M3");
  for (double rate : rates) {
    TextbookModel model = defaultTextbookModel(rate);
    model.capacity = capacity;
    model.order = order;
    ExactSolution s;
    const double seconds = bestSolveSeconds(model, s);
    if (!s.solved) {
      std::printf("%8g not solved: %s\n", rate, s.reason.c_str());
      continue;
    }
    std::printf("%8g %10.3f %6.0f %5d", rate, seconds * 1e3, s.chainStates, s.poissonTerms);
    for (int k = 1; k <= 3; ++k) {
      if (s.underflowP[k])
        std::printf(" %12s", "<1e-290");
      else
        std::printf(" %12.6g", s.P[k]);
    }
    for (int k = 1; k <= 3; ++k) std::printf(" %12.6g", s.M[k]);
    std::printf("\n");
  }
  std::printf("peak resident memory so far: %.1f MB\n\n", peakMegabytes());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> rates;
  for (int i = 1; i < argc; ++i) rates.push_back(std::atof(argv[i]));
  const bool given = !rates.empty();
  if (!given) rates = {10, 20, 30, 50, 80, 100, 200};
  std::vector<double> wide = rates;
  if (!given) wide = {0.6, 1, 10, 50, 100, 200, 1000};
  benchPart("default sources, 4 places", 4, QueueOrder::lifo, rates);
  benchPart("default sources, 4 places", 4, QueueOrder::fifo, rates);
  benchPart("default sources, 16 places", 16, QueueOrder::lifo, wide);
  benchPart("default sources, 64 places", 64, QueueOrder::fifo, wide);
  benchPart("default sources, 64 places", 64, QueueOrder::lifo, wide);
  return 0;
}
