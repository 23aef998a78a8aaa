// Speed of the design question --solve rate on the exact solution: the
// search (walk up, grid, root finder, the answer in the model's order) for
// a few models, with the answer, the number of solutions of the chain and
// the wall time, on the given number of threads (the grid is solved that
// many rates at a time), and the peak resident memory at the end. Then the
// same for a few model files' variants (the continuous-time chain and the
// embedded chain of constant service).
//
//   solve_bench [threads]   (default 4)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "batch/solve/rate_search.h"
#include "batch/solve/variant_search.h"

namespace {

struct VariantCase {
  const char* what;
  const char* file;  // the model file's text
  SolveTargets targets;
};

struct Case {
  const char* what;
  int capacity;
  QueueOrder order;
  SolveTargets targets;
};

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
  const Case cases[] = {
      {"defaults, P <= 0.01", 4, QueueOrder::lifo, {0.01, false, 0.0}},
      {"defaults, P <= 0.01, M <= 0.003", 4, QueueOrder::lifo, {0.01, true, 0.003}},
      {"16 places lifo, P <= 1e-6", 16, QueueOrder::lifo, {1e-6, false, 0.0}},
      {"64 places lifo, P <= 0.01", 64, QueueOrder::lifo, {0.01, false, 0.0}},
      {"64 places lifo, P <= 0.01, M <= 0.05", 64, QueueOrder::lifo, {0.01, true, 0.05}},
  };
  std::printf("%d threads\n%-40s %14s %7s %9s\n", threads, "model and targets", "answer", "solves", "seconds");
  for (const Case& c : cases) {
    TextbookModel model = defaultTextbookModel(1.0);
    model.capacity = c.capacity;
    model.order = c.order;
    RateSearch search;
    std::string problem;
    const auto start = std::chrono::steady_clock::now();
    const bool found = searchDeviceRate(model, c.targets, threads, search, problem);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!found) {
      std::printf("%-40s %s\n", c.what, problem.c_str());
      continue;
    }
    std::printf("%-40s %14.10g %7d %9.3f\n", c.what, search.rate, search.solves, seconds);
    std::fflush(stdout);
  }
  const VariantCase variants[] = {
      {"2 Poisson, exp service, 3 fifo, P <= 0.01",
       R"({"sources": [{"distribution": "exponential", "rate": 0.3}, {"distribution": "exponential", "rate": 0.5}],
           "service": {"distribution": "exponential", "rate": 1}, "capacity": 3, "discipline": "fifo"})",
       {0.01, false, 0.0}},
      {"H2, H2, E2; E2 service; 6 priority; P, M",
       R"({"sources": [{"distribution": "hyperexponential", "mean": 4, "cv": 2},
           {"distribution": "hyperexponential", "mean": 4, "cv": 3}, {"distribution": "erlang", "phases": 2, "mean": 5}],
           "service": {"distribution": "erlang", "phases": 2, "mean": 1}, "capacity": 6, "discipline": "priority"})",
       {0.01, true, 0.5}},
      {"3 E3; exp service; 16 lifo; P <= 1e-6, M",
       R"({"sources": [{"distribution": "erlang", "phases": 3, "rate": 0.3},
           {"distribution": "erlang", "phases": 3, "rate": 0.3}, {"distribution": "erlang", "phases": 3, "rate": 0.3}],
           "service": {"distribution": "exponential", "rate": 1}, "capacity": 16, "discipline": "lifo"})",
       {1e-6, true, 1.0}},
      {"E2, exp, H2; constant; 3 priority displacing",
       R"({"sources": [{"distribution": "erlang", "phases": 2, "rate": 0.3}, {"distribution": "exponential", "rate": 0.2},
           {"distribution": "hyperexponential", "mean": 4, "cv": 2}], "service": {"distribution": "constant", "mean": 1},
           "capacity": 3, "discipline": "priority", "full": "displace-lowest-priority"})",
       {0.001, false, 0.0}},
  };
  std::printf("\nmodel files\n");
  for (const VariantCase& c : variants) {
    VariantModel model;
    std::string problem;
    if (!readVariantModel(c.file, model, problem)) {
      std::printf("%-46s %s\n", c.what, problem.c_str());
      continue;
    }
    RateSearch search;
    VariantSolution solution;
    const auto start = std::chrono::steady_clock::now();
    const bool found = searchVariantRate(model, c.targets, threads, search, solution, problem);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!found) {
      std::printf("%-40s %s\n", c.what, problem.c_str());
      continue;
    }
    std::printf("%-46s %14.10g %7d %9.3f\n", c.what, search.rate, search.solves, seconds);
    std::fflush(stdout);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
