// --solve with a model file whose variant has exact values (every source
// phase-type; the service phase-type or constant: theory/variant_chain.h):
// the same questions as for the textbook model, answered on the variant's
// exact solution. Scaling the device rate keeps the service distribution's
// shape, as a sweep of the file does (atDeviceRate).
//
// The rate: the search of rate_search.h, from the slowest device the
// variant's solution takes: the sum of the source rates over 500 (as for
// the textbook model), doubled until the variant can be solved there (the
// embedded chain of constant service takes a bounded number of events per
// service; today's solver, to which some constant-service variants go, its
// own slowest rate). A chain too large at any rate is refused before
// anything is solved.
//
// The buffer: capacities from 0 (a pure loss system) to 64 upwards, the
// first that meets the targets. The chain grows with the capacity; the
// first capacity whose chain is beyond its limit ends the search with the
// limit named.
//
// Refusing the newcomer, P does not depend on the discipline (which request
// the device takes does not change how many are waiting), so without a
// target for M the search solves the first-in first-out chain, which keeps
// only the total waiting, and the answer once in the file's discipline.
#pragma once

#include <string>

#include "batch/solve/rate_search.h"
#include "batch/solve/targets.h"
#include "textbook/variant_model.h"
#include "theory/variant_solution.h"

inline constexpr int kVariantFirstCapacity = 0;

// Every source phase-type and the service phase-type or constant: the
// variant has exact values (within the chains' limits).
bool variantHasExactSolution(const VariantModel& model);
// Why not, in words: "source 2 has constant intervals", "its service is uniform".
std::string variantWithoutExactText(const VariantModel& model);

// search.rate the answer, search.solution unused; `solution` the exact
// values there in the file's discipline.
bool searchVariantRate(const VariantModel& model, const SolveTargets& targets, int threads, RateSearch& search,
                       VariantSolution& solution, std::string& problem);

struct VariantCapacitySearch {
  int capacity;            // the answer
  VariantSolution solution;
  bool hasBelow;           // capacity > kVariantFirstCapacity
  VariantSolution below;   // at capacity - 1
  int solves;
};

// At the model's own device rate (its capacity is ignored).
bool searchVariantCapacity(const VariantModel& model, const SolveTargets& targets, VariantCapacitySearch& search,
                           std::string& problem);
