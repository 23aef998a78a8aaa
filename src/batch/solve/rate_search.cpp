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
// Finds the device rate from which the targets stay met, as far as a grid of rates can show. The
// rate is doubled from the lowest until the targets are met, a grid from the lowest rate to two
// doublings beyond that point is probed on several threads, and the last crossing from missed to
// met is refined by a root finder. The search sees the model only through a probe that returns an
// excess over the targets, and searchDeviceRate supplies the one for the exact solution. Any rate
// that cannot be solved ends the search with a line naming it.
constexpr std::uintmax_t kMaxRootIterations = 200;

std::string rateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

std::string unsolvedLine(double rate, const std::string& reason) {
  return problemLine("--solve rate: the exact solution at device rate " + rateText(rate) +
                     " cannot be found: " + reason);
}

}  // namespace

// Threads draw indices from one atomic counter, so each index is worked once and a slow one does
// not hold up the rest. `work` runs concurrently and must write only to what belongs to its index.
void runOnThreads(std::size_t count, int threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  // The calling thread is one of the workers: 8 threads for 3 items start 2 more, and a count of 0
  // starts none.
  const int used = std::clamp<int>(threads, 1, static_cast<int>(std::max<std::size_t>(count, 1)));
  std::vector<std::thread> pool;
  for (int t = 1; t < used; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
}

void solveAtRates(const TextbookModel& model, const std::vector<double>& rates, int threads,
                  std::vector<ExactSolution>& solutions) {
  // Sized before the threads start, so that each writes its own element and the vector never moves
  // under them.
  solutions.assign(rates.size(), ExactSolution{});
  runOnThreads(rates.size(), threads, [&](std::size_t i) {
    TextbookModel at = model;
    at.deviceRate = rates[i];
    solveTextbookModel(at, solutions[i]);
  });
}

bool searchRateBy(double lowest, const RateProber& probe, int threads, RateSearch& search, std::string& problem) {
  search = RateSearch{};
  search.lowest = lowest;
  // Counts each solve in a plain int, so this is for the single-threaded stages only; the grid
  // calls `probe` directly and adds its count afterwards.
  auto excessAt = [&](double rate, bool& solved, std::string& reason) {
    RateProbe at = probe(rate);
    ++search.solves;
    solved = at.solved;
    reason = at.reason;
    return solved ? at.excess : NAN;
  };

  // 1. Up from the slowest device, doubling, until the targets are met.
  double metRate = search.lowest;
  for (;; ++search.doublings) {
    if (search.doublings > kMaxDoublings) {
      problem = problemLine("--solve rate: the targets are not met below device rate " + rateText(metRate) +
                            ", beyond the range of the exact solution");
      return false;
    }
    // The first pass has 0 doublings and tries the lowest rate itself; after 3 doublings the rate
    // is 8 times the lowest.
    metRate = std::ldexp(search.lowest, search.doublings);
    bool solved = false;
    std::string reason;
    const double excess = excessAt(metRate, solved, reason);
    if (!solved) {
      problem = unsolvedLine(metRate, reason);
      return false;
    }
    if (meetsTargets(excess)) break;
  }

  // 2. The grid, two doublings past the first rate that met the targets.
  const int points = kGridPerDoubling * (search.doublings + 2) + 1;
  // The points are evenly spaced in the logarithm of the rate. If the targets were met after 3
  // doublings, the grid covers 5, from the lowest rate to 32 times it, to show whether they are
  // missed again higher up.
  std::vector<double> rates(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    rates[static_cast<std::size_t>(i)] =
        search.lowest * std::exp2(static_cast<double>(i) / kGridPerDoubling);
  }
  std::vector<RateProbe> probes(rates.size());
  runOnThreads(rates.size(), threads, [&](std::size_t i) { probes[i] = probe(rates[i]); });
  search.solves += points;
  int lastMissed = -1;
  search.grid.resize(rates.size());
  for (std::size_t i = 0; i < rates.size(); ++i) {
    if (!probes[i].solved) {
      problem = unsolvedLine(rates[i], probes[i].reason);
      return false;
    }
    search.grid[i] = RateGridPoint{rates[i], probes[i].excess};
    // Later misses overwrite earlier ones: if point 8 meets the targets, 10 misses and all from 11
    // on meet them, lastMissed ends at 10 and the crossing lies between 10 and 11.
    if (!meetsTargets(search.grid[i].excess)) lastMissed = static_cast<int>(i);
  }
  if (lastMissed == points - 1) {  // met at a doubling, missed again above: the grid is one rate short
    problem = problemLine("--solve rate: the targets are missed again at device rate " +
                          rateText(rates.back()) + ", above a rate that met them; the search cannot bound them");
    return false;
  }

  // 3. The last crossing, refined.
  double answer = search.lowest;
  // No grid point missed, so there is no crossing to refine and the lowest rate is the answer.
  if (lastMissed < 0) {
    search.metAtLowest = true;
    search.bracketLow = search.bracketHigh = answer;
  } else {
    // The last point was ruled out above, so low + 1 is within the grid, and it meets the targets.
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
      std::string failure;
      // An unsolved rate returns 0, which the root finder takes for a root and stops at; the
      // `failed` flag then tells this apart from a real root.
      auto f = [&](double rate) {
        bool solved = false;
        std::string reason;
        const double excess = excessAt(rate, solved, reason);
        if (!solved && !failed) {
          failed = true;
          failure = reason;
          failedRate = rate;
        }
        return solved ? excess : 0.0;
      };
      // The width is relative to the rate, so the precision is the same for slow and fast devices.
      auto tolerance = [](double lo, double hi) { return hi - lo <= kRateTolerance * lo; };
      std::uintmax_t iterations = kMaxRootIterations;
      const std::pair<double, double> bracket = boost::math::tools::toms748_solve(f, a, b, fa, fb, tolerance,
                                                                                 iterations);
      if (failed) {
        problem = unsolvedLine(failedRate, failure);
        return false;
      }
      // toms748_solve takes the limit in `iterations` and leaves there the number of evaluations
      // it used.
      search.rootIterations = static_cast<int>(iterations);
      // The upper end of the bracket is taken because it lies on the side where the targets are
      // met.
      answer = bracket.second;
    }
  }
  search.rate = answer;
  return true;
}

bool searchDeviceRate(const TextbookModel& model, const SolveTargets& targets, int threads, RateSearch& search,
                      std::string& problem) {
  // P is the same in both orders; only a target for M needs the model's own.
  TextbookModel searched = model;
  if (!targets.hasM) searched.order = QueueOrder::fifo;
  // The probe copies the model on each call, because the grid stage calls it from several threads
  // at once.
  const RateProber probe = [&](double rate) {
    TextbookModel at = searched;
    at.deviceRate = rate;
    ExactSolution solution;
    solveTextbookModel(at, solution);
    return RateProbe{solution.solved, solution.solved ? targetExcess(solution, model.sourceRate, targets) : NAN,
                     solution.reason};
  };
  if (!searchRateBy(lowestDeviceRate(model), probe, threads, search, problem)) return false;

  // The values at the answer, in the model's own order.
  TextbookModel at = model;
  // This extra solve is needed because the probes keep only the excess, and may have used first-in
  // first-out order.
  at.deviceRate = search.rate;
  solveTextbookModel(at, search.solution);
  ++search.solves;
  if (!search.solution.solved) {
    problem = unsolvedLine(search.rate, search.solution.reason);
    return false;
  }
  return true;
}
