// Every question of smo-batch whose answer depends on the model a run
// simulates (--model program or textbook), answered here and nowhere else:
// how replications differ and what run.json and the progress lines call
// that, what run.json records of the model and of each realization's seed,
// and what a report says of the model. The option reader and the program's
// choice of engine are the only other places that tell the models apart.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/batch_steps.h"
#include "batch/options.h"

// ---- Replications -------------------------------------------------------------

// The run seed of `options`: the textbook model's --seed when given, else
// that of --clock when given, else that of the system clock now.
std::uint64_t runSeedOf(const BatchOptions& options);
// Sets replication `replication` of a run from `runSeed` apart from the
// others: the program's model by the fixed clock it seeds from, the
// textbook model by its generator's seed (it does not seed from the time).
void setReplicationApart(std::uint64_t runSeed, int replication, BatchOptions& one);
// How replication `replication` is named on its progress line and in the
// line of its failure: "clock HH:MM:SS.CC" for the program's model, "seed N"
// (its --seed) for the textbook model.
std::string replicationMark(const BatchOptions& options, std::uint64_t runSeed, int replication);
// run.json of replications: what sets replication `replication` apart, into
// its entry ("seed" or "clock"); the rule it follows from the run seed, into
// the record ("seedOfReplication" or "clockOfReplication"); and the name of
// the list of entries ("replicationSeeds" or "replicationClocks").
void addReplicationMark(const BatchOptions& options, std::uint64_t runSeed, int replication,
                        nlohmann::ordered_json& entry);
void addReplicationRule(const BatchOptions& options, nlohmann::ordered_json& record);
const char* replicationListName(const BatchOptions& options);

// ---- run.json -----------------------------------------------------------------

// "model", and the textbook model's "shape", "capacity", "order",
// "precision", "seed", "exact" and "arrivalRates".
void addModelParameters(const BatchOptions& options, nlohmann::ordered_json& record);
// What a realization was seeded from: "seededFrom" (the time of day) unless
// the textbook model had a --seed, and the textbook model's own "seed".
void addRealizationSeed(const BatchOptions& options, const BatchStep& step, Real rate,
                        nlohmann::ordered_json& realization);

using ReportFact = std::pair<std::string, std::string>;

// ---- Rates and load -------------------------------------------------------------

// The textbook model: the arrival rate of source k, its phase rate (as
// --sources gives it) over the shape; the offered load at a device rate,
// the sum of the arrival rates over it.
double arrivalRate(const BatchOptions& options, int k);
double offeredLoad(const BatchOptions& options, double deviceRate);
// The facts of a report on the rates: "Source rates" (the program's model)
// or "Phase rates" with "Arrival rates" and the "Offered load" from the
// first to the last of `deviceRates` (the textbook model).
void addRateFacts(const BatchOptions& options, double firstRate, double lastRate, std::vector<ReportFact>& facts);

// ---- Reports ------------------------------------------------------------------

// What the report of one sweep says of its model.
struct SweepModelText {
  const char* name;         // in the title: "the program's model"
  const char* description;  // the paragraph on the model
  const char* barMeaning;   // what an error bar shows
  std::string modelFact;    // the value of the "Model" fact
  ReportFact seeding;       // how the random numbers were seeded: "Clock" or "Seed"
  bool intervals;           // the engine's measures are relative 95% half-widths of P and of M
  bool precisionFact;       // the report names --precision
};
void describeSweepModel(const BatchOptions& options, SweepModelText& text);

// What the report of replications says of their model: the name for the
// title, the paragraph on the model, the "Model" fact, the run seed and how
// the replications were set apart ("Clocks" of the program's model, "Seeds"
// of the textbook model).
struct ReplicationsModelText {
  const char* name;
  const char* description;
  std::string modelFact;
  ReportFact runSeed;
  ReportFact apart;
};
void describeReplicationsModel(const BatchOptions& options, std::uint64_t runSeed, ReplicationsModelText& text);

// What the report of a saved results file says of its model, from the
// "model" a run.json beside it records ("program", "textbook"; empty or
// anything else: not recorded).
struct SavedModelText {
  const char* name;
  const char* description;
};
void describeSavedModel(const std::string& model, SavedModelText& text);
