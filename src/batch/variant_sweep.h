// smo-batch --model-file: the sweep of a variant of the textbook model. One
// realization of the general textbook engine per device rate (the file's
// own, or --from to --to in steps of --step with the service time's shape
// kept), each until every P and M has its 95% half-width below --precision
// times its value or --max-events; the exact values beside them (--exact)
// or alone (--exact-only) where the variant has them. It writes results.csv
// and run.json; the program's own files and charts hold three sources and
// are not written.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "batch/options.h"
#include "textbook/general_engine.h"
#include "textbook/variant_batch_means.h"
#include "theory/variant_chain.h"

struct VariantStep {
  double rate;
  std::uint64_t seed;
  VariantEstimates estimates;    // over the whole realization: P, M, T, U
  VariantEstimates precision;    // the last batches' half-widths and relative errors
  VariantTotalsBySource totals;
  std::uint64_t events;
  double modelTime;
  bool capped;
};

// The seed of the realization at `rate`, mixed from the run's seed as the
// three-source textbook sweep mixes it.
std::uint64_t variantStepSeed(std::uint64_t seed, double rate);
// One realization of `model` from step.seed until every P and M has its 95%
// half-width below `precision` times its value, or `maxEvents` (0: no cap);
// fills step (but its rate). `run` holds the engine (about 40 KB: keep it
// off the stack), so that realizations on several threads each have one.
void runVariantRealization(const VariantModel& model, double precision, std::uint64_t maxEvents, VariantRun& run,
                           VariantStep& step);
// The device rates of the sweep.
std::vector<double> variantSweepRates(const BatchOptions& options);
// results.csv of a variant sweep: rate, P1..Pn, M1..Mn, T1..Tn, U,
// relErrP1..n, relErrM1..n, arrivals1..n, refusals1..n, displaced1..n,
// events, modelTime, end; with `exact` P1exact..Pnexact, M1exact..,
// T1exact.., Uexact. With no steps (--exact-only) rate and the exact columns.
void formatVariantCsv(int sourceCount, const std::vector<VariantStep>& steps,
                      const std::vector<VariantSolution>* exact, const std::vector<double>& rates, std::string& csv);
// The exact values at every device rate of the sweep, checked before any is
// solved: false with one line in `problem` (naming --exact or --exact-only)
// when the variant has none or one cannot be found.
bool solveVariantSweep(const BatchOptions& options, std::vector<VariantSolution>& exact, std::string& problem);
// The parameters run.json records for the sweep of options.variant run
// from `seed`: model, modelFile, variant, range and step (or the file's
// rate), precision, seed, exact and maxEvents.
void addVariantRunParameters(const BatchOptions& options, std::uint64_t seed, nlohmann::ordered_json& record);
// The report's data of a model file's variant before any value: its title
// and model text, its sources (P and M charted, T and U in the table) and
// the facts that name the file, each source's and the service's
// distribution and the buffer. The sweep's and the replications' reports
// add their values and facts.
struct ReportData;
void describeVariantReport(const BatchOptions& options, ReportData& data);
// Runs the sweep of options.variant; returns the exit status.
int runVariantSweep(const BatchOptions& options);
