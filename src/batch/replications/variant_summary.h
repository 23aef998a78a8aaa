// The summary of replicated sweeps of a model file's variant: per device
// rate and source the mean of P, M and T over the replications with the
// half-width of its 95% confidence interval, the same for U, and per rate
// how many replications were capped there. Each replication's results.csv
// is read back by its column names; replications are added in the order of
// their numbers, so the summary is the same bit for bit however they ran.
#pragma once

#include <string>
#include <vector>

#include "stats/mean_interval.h"
#include "theory/variant_chain.h"

struct VariantSummaryStep {
  double rate;
  std::vector<RunningMean> P, M, T;  // per source
  RunningMean U;
  int capped;
  // The first replication's relative 95% half-widths of P and M per source
  // (10 where its realization formed none): one replication's only bars.
  std::vector<double> firstRelErrP, firstRelErrM;
};

struct VariantSummary {
  int replications;  // added so far
  int sources;
  std::vector<VariantSummaryStep> steps;
};

// Adds the results.csv text of one replication. It must have the sources,
// steps and rates of those added before; if not (or it does not read),
// nothing is added and `problem` says why in one line.
bool addVariantReplication(const std::string& csv, VariantSummary& summary, std::string& problem);

// summary.csv: rate, P1..Pn, M1..Mn, T1..Tn, U (the means), halfP1..n,
// halfM1..n, halfT1..n, halfU (95% half-widths; empty below two
// replications), replications, capped; with `exact` (one per rate) the
// exact P1exact..Pnexact, M.., T.., Uexact.
void formatVariantSummaryCsv(const VariantSummary& summary, const std::vector<VariantSolution>* exact,
                             std::string& csv);
