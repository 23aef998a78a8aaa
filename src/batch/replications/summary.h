// The summary of a replicated sweep: per device rate and source the mean of
// P and of M over the replications with a 95% confidence interval, and per
// rate how many replications were capped there. A source that a capped
// realization never recomputed holds the previous rate's values, which are
// no result at this rate: they are left out of its mean and counted. Replications are added one
// at a time in the order of their numbers, so the summary keeps nothing per
// replication and comes out the same bit for bit however they were run.
#pragma once

#include <cstdint>
#include <string>

#include "batch/replications/result.h"
#include "stats/mean_interval.h"
#include "platform/one_based.h"
#include "platform/stored_real.h"
#include "results/results_table.h"

struct SummaryStep {
  Real rate;
  OneBased<RunningMean, 3> P;
  OneBased<RunningMean, 3> M;
  OneBased<double, 3> firstRelErrP;  // P's precision measure in the first replication added; NaN: none
  int capped;                        // replications whose realization at this rate was capped
  int stale;                         // sources left out at this rate, over all replications
  // The textbook model's marks, over the replications: requests and
  // refusals, and how many had no interval of their own for P or M (a
  // source with no request counts there and is left out of the means).
  OneBased<std::int64_t, 3> arrivals;
  OneBased<std::int64_t, 3> refusals;
  OneBased<int, 3> noIntervalP;
  OneBased<int, 3> noIntervalM;
};

struct ReplicationSummary {
  bool marked;       // the replications carry the textbook model's marks
  int replications;  // added so far
  int count;         // steps of every replication (0 before the first)
  OneBased<SummaryStep, maxSteps> step;
};

// Adds one replication. It must have the steps and rates of those added
// before; if not, nothing is added and `problem` says what differs.
bool addReplication(const ReplicationResult& result, ReplicationSummary& summary, std::string& problem);

constexpr const char* kSummaryCsvName = "summary.csv";

// A header, then one row per device rate: rate, P1..P3 and M1..M3 (the
// means; empty where no replication recomputed the source), halfP1..halfP3
// and halfM1..halfM3 (the half-widths of their 95% intervals, empty below
// two values), replications, capped, and stale (the sources left out).
//
// The textbook model's rows go on with noInterval (the values some
// replication had without an interval of its own, as "M1 M2 M3") and
// P1bound..P3bound (where no replication saw a refusal of the source: the
// 95% upper bound 1 - 0.05^(1/n) of its P over all their n requests), and,
// given `exact`, P1exact..M3exact, the exact values at each rate.
struct ExactSweep;
void formatSummaryCsv(const ReplicationSummary& summary, const ExactSweep* exact, std::string& csv);
// P of source k at `step` over all replications had requests and no
// refusal: its 95% upper bound; NaN otherwise.
double summaryZeroRefusalBound(const SummaryStep& step, int k);

// --exact: the table for the terminal, one line per device rate and source:
// the mean of P and of M over the replications with its 95% half-width,
// whether the exact value lies inside, and the exact value.
void formatSummaryComparison(const ReplicationSummary& summary, const ExactSweep& exact, std::string& text);
