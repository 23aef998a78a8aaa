// The targets of a design question and how far a solution is from them:
// one figure, the largest relative excess over every source that is on,
// so that a root finder has one continuous function of the device rate to
// find the zero of.
#pragma once

#include "batch/solve/solve_settings.h"
#include "platform/one_based.h"
#include "theory/exact_solution.h"
#include "theory/variant_solution.h"

struct SolveTargets {
  double P;     // every P_k at most this
  bool hasM;    // false: no target for the waiting
  double M;     // every M_k at most this, when hasM
};

SolveTargets targetsOf(const SolveSettings& settings);

// max over the sources on of P_k / P - 1 (and M_k / M - 1 with a target
// for M): at most 0 where every target is met. The sources that are off
// (rate 0) have nothing to meet. A value flagged as an underflow counts as
// 0, which is below any target the options take.
double targetExcess(const ExactSolution& solution, const OneBased<double, 3>& sourceRate,
                    const SolveTargets& targets);
// The same over every source of a variant (a model file's sources are all
// on); NaN when a value is not a finite number.
double targetExcess(const VariantSolution& solution, const SolveTargets& targets);
inline bool meetsTargets(double excess) { return excess <= 0.0; }
