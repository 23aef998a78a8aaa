// --verify N: the answer checked by simulation, so that a user can trust it
// without reading the theory: N independent realizations of the textbook
// model at the answer, each its own seed from the run seed (as the
// replications of a sweep get theirs, replications/seeds.h) and each run
// until its own stopping rule is met (--precision) or the event cap; then
// per source the mean of P and of M over the N with its 95% interval
// (Student's t), to lie beside the exact values.
#pragma once

#include <cstdint>

#include "platform/one_based.h"
#include "stats/mean_interval.h"
#include "textbook/model.h"

struct Verification {
  int replications;
  std::uint64_t runSeed;
  OneBased<RunningMean, 3> P;
  OneBased<RunningMean, 3> M;
  int capped;  // realizations that ended at the event cap
};

// Runs `replications` realizations of `model` on up to `threads` threads;
// the means are added in the order of the replications, so the result is
// the same bit for bit however many threads ran them. `maxEvents` 0: no cap.
void verifyBySimulation(const TextbookModel& model, double precision, std::uint64_t maxEvents, int replications,
                        std::uint64_t runSeed, int threads, Verification& verification);

// The exact value lies in the 95% interval of `mean`.
bool insideInterval(const RunningMean& mean, double exact);
