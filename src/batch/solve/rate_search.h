// --solve rate: the smallest device rate at which every source's P (and M,
// with a target for it) meets its target and keeps meeting it at every
// higher rate, from the exact solution of the textbook model.
//
// The values need not fall monotonically with the rate in every model, so
// the search does not stop at the first rate that meets the targets:
//  1. from the slowest device the solution takes (lowestDeviceRate) the
//     rate doubles until the targets are met;
//  2. a geometric grid of kGridPerDoubling points per doubling runs from the
//     slowest rate to four times that rate, two doublings past it; the last
//     grid point that misses a target and the next one, which meets them
//     all, bracket the last crossing;
//  3. Boost.Math's TOMS 748 (a bracketing root finder of Brent's kind)
//     finds the zero of the largest relative excess (targets.h) in that
//     bracket, to a relative width of kRateTolerance; the answer is the
//     bracket's upper end, where the targets are met.
// Above the grid every P falls as a power of the rate and every M as its
// inverse, so the top of the grid is taken as the start of a range where
// the targets stay met. Without a target for M the search solves the
// first-in first-out chain, which has the same P as last-in first-out at
// a fraction of the cost; the answer is then solved once in the model's
// own order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/solve/targets.h"
#include "textbook/model.h"
#include "theory/exact_solution.h"

inline constexpr int kGridPerDoubling = 16;
inline constexpr double kRateTolerance = 1e-9;

struct RateGridPoint {
  double rate;
  double excess;  // targetExcess there
};

struct RateSearch {
  double rate;              // the answer
  ExactSolution solution;   // the exact values at the answer, in the model's order
  double lowest;            // the slowest device rate the solution takes
  bool metAtLowest;         // the targets hold on the whole grid, down to the slowest rate
  double bracketLow;        // the grid points around the last crossing (both the answer when met at the lowest)
  double bracketHigh;
  int doublings;            // steps of the walk up from the lowest rate
  int rootIterations;       // the root finder's evaluations
  int solves;               // every solution of the chain
  std::vector<RateGridPoint> grid;  // ascending, from the lowest rate to the top of the grid
};

// What the search learns at one device rate: whether the model could be
// solved there (and if not, why, in `reason`) and its targetExcess.
struct RateProbe {
  bool solved;
  double excess;
  std::string reason;
};
// Solves the model at a device rate; called from several threads at once.
using RateProber = std::function<RateProbe(double rate)>;

// Steps 1 to 3 above for any model `probe` solves, from `lowest` (the
// slowest rate it takes): fills every field of `search` but `solution`,
// the answer in search.rate. False with one line in `problem` when a rate
// the search needs cannot be solved.
bool searchRateBy(double lowest, const RateProber& probe, int threads, RateSearch& search, std::string& problem);

// Solves `model` (its device rate is ignored) for the smallest rate meeting
// `targets`, evaluating the grid on up to `threads` threads. False with one
// line in `problem` when a rate the search needs cannot be solved.
bool searchDeviceRate(const TextbookModel& model, const SolveTargets& targets, int threads, RateSearch& search,
                      std::string& problem);

// Runs work(0) .. work(count - 1), each once, on up to `threads` threads.
void runOnThreads(std::size_t count, int threads, const std::function<void(std::size_t)>& work);

// Solves `model` at each of `rates` (each solution on its own, `threads` at
// a time): solutions[i] is at rates[i].
void solveAtRates(const TextbookModel& model, const std::vector<double>& rates, int threads,
                  std::vector<ExactSolution>& solutions);
