// The search for the device rate: the walk up, the grid, the root finder.
#include "batch/solve/rate_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>

#include <boost/math/tools/toms748_solve.hpp>

#include "batch/export/real_text.h"
#include "batch/messages.h"

namespace {

// The walk up ends after this many doublings of the slowest rate (2^200:
// far beyond any device rate a target within a double's range needs).
constexpr int kMaxDoublings = 200;
constexpr std::uintmax_t kMaxRootIterations = 200;

std::string rateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

std::string unsolvedLine(double rate, const ExactSolution& solution) {
  return problemLine("--solve rate: the exact solution at device rate " + rateText(rate) +
                     " cannot be found: " + solution.reason);
}

}  // namespace

void solveAtRates(const TextbookModel& model, const std::vector<double>& rates, int threads,
                  std::vector<ExactSolution>& solutions) {
  solutions.assign(rates.size(), ExactSolution{});
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < rates.size(); i = next++) {
      TextbookModel at = model;
      at.deviceRate = rates[i];
      solveTextbookModel(at, solutions[i]);
    }
  };
  const int count = std::clamp<int>(threads, 1, static_cast<int>(std::max<std::size_t>(rates.size(), 1)));
  std::vector<std::thread> pool;
  for (int t = 1; t < count; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
}

bool searchDeviceRate(const TextbookModel& model, const SolveTargets& targets, int threads, RateSearch& search,
                      std::string& problem) {
  search = RateSearch{};
  // P is the same in both orders; only a target for M needs the model's own.
  TextbookModel searched = model;
  if (!targets.hasM) searched.order = QueueOrder::fifo;
  auto excessAt = [&](double rate, bool& solved, ExactSolution& solution) {
    searched.deviceRate = rate;
    solveTextbookModel(searched, solution);
    ++search.solves;
    solved = solution.solved;
    return solved ? targetExcess(solution, model.sourceRate, targets) : NAN;
  };

  // 1. Up from the slowest device, doubling, until the targets are met.
  search.lowest = lowestDeviceRate(model);
  double metRate = search.lowest;
  for (;; ++search.doublings) {
    if (search.doublings > kMaxDoublings) {
      problem = problemLine("--solve rate: the targets are not met below device rate " + rateText(metRate) +
                            ", beyond the range of the exact solution");
      return false;
    }
    metRate = std::ldexp(search.lowest, search.doublings);
    bool solved = false;
    ExactSolution solution;
    const double excess = excessAt(metRate, solved, solution);
    if (!solved) {
      problem = unsolvedLine(metRate, solution);
      return false;
    }
    if (meetsTargets(excess)) break;
  }

  // 2. The grid, two doublings past the first rate that met the targets.
  const int points = kGridPerDoubling * (search.doublings + 2) + 1;
  std::vector<double> rates(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    rates[static_cast<std::size_t>(i)] =
        search.lowest * std::exp2(static_cast<double>(i) / kGridPerDoubling);
  }
  std::vector<ExactSolution> solutions;
  solveAtRates(searched, rates, threads, solutions);
  search.solves += points;
  int lastMissed = -1;
  search.grid.resize(rates.size());
  for (std::size_t i = 0; i < rates.size(); ++i) {
    if (!solutions[i].solved) {
      problem = unsolvedLine(rates[i], solutions[i]);
      return false;
    }
    search.grid[i] = RateGridPoint{rates[i], targetExcess(solutions[i], model.sourceRate, targets)};
    if (!meetsTargets(search.grid[i].excess)) lastMissed = static_cast<int>(i);
  }
  if (lastMissed == points - 1) {  // met at a doubling, missed again above: the grid is one rate short
    problem = problemLine("--solve rate: the targets are missed again at device rate " +
                          rateText(rates.back()) + ", above a rate that met them; the search cannot bound them");
    return false;
  }

  // 3. The last crossing, refined.
  double answer = search.lowest;
  if (lastMissed < 0) {
    search.metAtLowest = true;
    search.bracketLow = search.bracketHigh = answer;
  } else {
    const std::size_t low = static_cast<std::size_t>(lastMissed);
    double a = rates[low], b = rates[low + 1];
    double fa = search.grid[low].excess, fb = search.grid[low + 1].excess;
    search.bracketLow = a;
    search.bracketHigh = b;
    if (fb == 0.0) {
      answer = b;
    } else {
      bool failed = false;
      double failedRate = 0.0;
      ExactSolution failure;
      auto f = [&](double rate) {
        bool solved = false;
        ExactSolution solution;
        const double excess = excessAt(rate, solved, solution);
        if (!solved && !failed) {
          failed = true;
          failure = solution;
          failedRate = rate;
        }
        return solved ? excess : 0.0;
      };
      auto tolerance = [](double lo, double hi) { return hi - lo <= kRateTolerance * lo; };
      std::uintmax_t iterations = kMaxRootIterations;
      const std::pair<double, double> bracket = boost::math::tools::toms748_solve(f, a, b, fa, fb, tolerance,
                                                                                 iterations);
      if (failed) {
        problem = unsolvedLine(failedRate, failure);
        return false;
      }
      search.rootIterations = static_cast<int>(iterations);
      answer = bracket.second;
    }
  }

  // The values at the answer, in the model's own order.
  search.rate = answer;
  TextbookModel at = model;
  at.deviceRate = answer;
  solveTextbookModel(at, search.solution);
  ++search.solves;
  if (!search.solution.solved) {
    problem = unsolvedLine(answer, search.solution);
    return false;
  }
  return true;
}
