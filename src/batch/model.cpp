// The answers of smo-batch that depend on the model a run simulates.
#include "batch/model.h"

#include <cstdio>

#include "batch/export/real_text.h"
#include "batch/replications/seeds.h"
#include "batch/session.h"
#include "sim/textbook_realization.h"

namespace {

using Json = nlohmann::ordered_json;

// The one test of the model that the functions below branch on. A run with a model file passes it
// too, because the option reader sets the model to textbook then.
bool isTextbook(const BatchOptions& options) { return options.model == SweepModel::textbook; }

constexpr const char* kProgramModel = "the program's model";
constexpr const char* kProgramText =
    "The program's model: three sources with Erlang-3 intervals, one device with a constant service time, "
    "four waiting places, refusals when they are full.";
constexpr const char* kProgramBar = "P × relErrP, the half-width its realization's stopping rule measured";
constexpr const char* kTextbookModel = "the textbook model";
constexpr const char* kTextbookText =
    "The textbook model: three renewal sources with Erlang intervals that run on whatever the device does, "
    "one device with a constant service time, a buffer with refusals when it is full; every event at its own time.";
constexpr const char* kTextbookBar =
    "the 95% confidence interval of the realization (batch means); an M without one shows no bar";

// Shape 3, capacity 4 and lifo give "shape 3, 4 places, last-in first-out".
std::string textbookText(const TextbookSettings& t) {
  return "shape " + std::to_string(t.shape) + ", " + std::to_string(t.capacity) + " places, " +
         (t.order == QueueOrder::lifo ? "last-in first-out" : "first-in first-out");
}

}  // namespace

// ---- Replications -------------------------------------------------------------

std::uint64_t runSeedOf(const BatchOptions& options) {
  // Without --seed and --clock the result depends on the moment of the call, so a run has to take
  // its seed once and hand that same value to the functions below; a second call could give
  // another seed.
  if (isTextbook(options) && options.textbook.seedGiven) return options.textbook.seed;
  BatchBackend clock(options);  // --clock when given, else the system clock
  return clockRunSeed(clock.timeOfDay());
}

// Overwrites the seed or the clock in `one`. Afterwards runSeedOf(one) answers from the
// replication's own value and no longer from the run's, so the run seed must be taken before this.
void setReplicationApart(std::uint64_t runSeed, int replication, BatchOptions& one) {
  if (isTextbook(one)) {
    // The textbook engine seeds its generator, not from the time of day.
    one.textbook.seedGiven = true;
    one.textbook.seed = replicationSeed(runSeed, replication);
  } else {
    // Fixing the clock makes every realization of this replication seed from the same time of day.
    one.clockFixed = true;
    one.clock = replicationClock(runSeed, replication);
  }
}

// Derives the value with the same call as setReplicationApart, so the mark names what the
// replication really ran with. The two must change together.
std::string replicationMark(const BatchOptions& options, std::uint64_t runSeed, int replication) {
  if (isTextbook(options)) return "seed " + std::to_string(replicationSeed(runSeed, replication));
  return "clock " + clockText(replicationClock(runSeed, replication));
}

// The seed goes in as a JSON number, the clock as its HH:MM:SS.CC text, the same values that
// replicationMark puts on the progress line.
void addReplicationMark(const BatchOptions& options, std::uint64_t runSeed, int replication, Json& entry) {
  if (isTextbook(options)) {
    entry["seed"] = replicationSeed(runSeed, replication);
  } else {
    entry["clock"] = clockText(replicationClock(runSeed, replication));
  }
}

void addReplicationRule(const BatchOptions& options, Json& record) {
  if (isTextbook(options)) {
    // This formula is written out by hand, and again in describeReplicationsModel, so a change to
    // replicationSeed needs both texts changed. The clock's rule below takes its two numbers from
    // the constants.
    record["seedOfReplication"] = "runSeed + (i - 1) * 0x9E3779B97F4A7C15 mod 2^64, the --seed of replication i";
  } else {
    record["clockOfReplication"] = "(runSeed + (i - 1) * " + std::to_string(kClockStride) + ") mod " +
                                   std::to_string(kHundredthsPerDay) + " hundredths of a second after midnight";
  }
}

const char* replicationListName(const BatchOptions& options) {
  return isTextbook(options) ? "replicationSeeds" : "replicationClocks";
}

// ---- run.json -----------------------------------------------------------------

void addModelParameters(const BatchOptions& options, Json& record) {
  // The program's model has no settings of its own to record, so its name is the whole entry.
  if (!isTextbook(options)) {
    record["model"] = "program";
    return;
  }
  const TextbookSettings& t = options.textbook;
  record["model"] = "textbook";
  // A model file describes the whole model, so its variant takes the place of shape, capacity and
  // order.
  if (!options.modelFile.empty()) {
    record["modelFile"] = options.modelFile;
    // The variant's JSON text is parsed again so that it is nested as an object and not stored as
    // one quoted string.
    record["variant"] = Json::parse(variantModelJson(options.variant));
  } else {
    record["shape"] = t.shape;
    record["capacity"] = t.capacity;
    record["order"] = t.order == QueueOrder::fifo ? "fifo" : "lifo";
  }
  record["precision"] = t.precision;
  record["seed"] = t.seedGiven ? Json(t.seed) : Json(nullptr);  // null: seeded from the time of day
  record["exact"] = options.exact || options.exactOnly;
  record["arrivalRates"] = {arrivalRate(options, 1), arrivalRate(options, 2), arrivalRate(options, 3)};
}

void addRealizationSeed(const BatchOptions& options, const BatchStep& step, Real rate, Json& realization) {
  const TextbookSettings& t = options.textbook;
  // The time of day is recorded when it took part in the seeding: for the program's model, and for
  // the textbook model without --seed.
  if (!isTextbook(options) || !t.seedGiven) realization["seededFrom"] = clockText(step.seededFrom);
  if (isTextbook(options)) {
    // The seed its generator started from, from --seed or the time of day.
    realization["seed"] = realizationSeed(t.seedGiven ? t.seed : clockSeed(step.seededFrom), rate);
  }
}

// ---- Rates and load -------------------------------------------------------------

double arrivalRate(const BatchOptions& options, int k) {
  // The index k runs from 1 to 3. With the default sources and shape 3, source 1 has 100 / 3 =
  // 33.33 requests per unit time.
  return options.params.sourceRate[k].value() / options.textbook.shape;
}

// With the default sources and shape 3 the arrival rates sum to 293 / 3 = 97.67, so a device rate
// of 20 gives a load of 4.883. The device rate must not be 0.
double offeredLoad(const BatchOptions& options, double deviceRate) {
  return (arrivalRate(options, 1) + arrivalRate(options, 2) + arrivalRate(options, 3)) / deviceRate;
}

namespace {

// Gives at most four significant digits and drops trailing zeros: 33.3333 becomes "33.33", and 20
// stays "20".
std::string threeSignificant(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace

void addRateFacts(const BatchOptions& options, double firstRate, double lastRate, std::vector<ReportFact>& facts) {
  const ModelParams& p = options.params;
  const std::string rates =
      storedRealText(p.sourceRate[1]) + ", " + storedRealText(p.sourceRate[2]) + ", " + storedRealText(p.sourceRate[3]);
  // The program's model gets one fact and no load; the shape used by arrivalRate is a setting of
  // the textbook model.
  if (!isTextbook(options)) {
    facts.push_back({"Source rates", rates});
    return;
  }
  const std::string shape = std::to_string(options.textbook.shape);
  facts.push_back({"Phase rates", rates + " (--sources: the rate of each of the " + shape +
                                      " exponential phases of an arrival interval)"});
  facts.push_back({"Arrival rates", threeSignificant(arrivalRate(options, 1)) + ", " +
                                        threeSignificant(arrivalRate(options, 2)) + ", " +
                                        threeSignificant(arrivalRate(options, 3)) +
                                        " requests per unit time (phase rate / shape " + shape + ")"});
  // For the default sources over 20 to 30 this builds "4.883 at device rate 20 to 3.256 at 30".
  // The load falls as the device rate grows.
  std::string load = threeSignificant(offeredLoad(options, firstRate)) + " at device rate " +
                     threeSignificant(firstRate);
  // A single device rate has one load, so no range is written.
  if (lastRate != firstRate) {
    load += " to " + threeSignificant(offeredLoad(options, lastRate)) + " at " + threeSignificant(lastRate);
  }
  facts.push_back({"Offered load", load + " (the sum of the arrival rates over the device rate)"});
}

// ---- Reports ------------------------------------------------------------------

void describeSweepModel(const BatchOptions& options, SweepModelText& text) {
  if (!isTextbook(options)) {
    // The values follow the order of the fields of SweepModelText, closing with `intervals` and
    // `precisionFact`; a field added there needs its place in both lists here.
    text = {kProgramModel, kProgramText, kProgramBar, kProgramModel,
            {"Clock", options.clockFixed ? "fixed at " + clockText(options.clock) + " for every realization"
                                         : "read from the system at each realization"},
            false, false};
    return;
  }
  const TextbookSettings& t = options.textbook;
  text = {kTextbookModel, kTextbookText, kTextbookBar, std::string(kTextbookModel) + ": " + textbookText(t),
          {"Seed", t.seedGiven ? std::to_string(t.seed) + ", mixed with each device rate"
                               : "from the time of day at each realization"},
          true, true};
}

// The nested choice for the run seed names its origin in the order runSeedOf looks for it: --seed,
// then --clock, then the system clock. If the two orders differed, the report would name the wrong
// origin.
void describeReplicationsModel(const BatchOptions& options, std::uint64_t runSeed, ReplicationsModelText& text) {
  if (isTextbook(options)) {
    const TextbookSettings& t = options.textbook;
    text = {kTextbookModel, kTextbookText, std::string(kTextbookModel) + ": " + textbookText(t),
            {"Run seed", std::to_string(runSeed) + (t.seedGiven ? " (--seed)"
                                                    : options.clockFixed ? " (--clock " + clockText(options.clock) + ")"
                                                                         : " (the system clock at the start)")},
            {"Seeds", "replication i runs with --seed (run seed + (i − 1) × 0x9E3779B97F4A7C15) mod 2^64, mixed with "
                      "each device rate; the first with " + std::to_string(replicationSeed(runSeed, 1))}};
    return;
  }
  text = {kProgramModel, kProgramText, kProgramModel,
          {"Run seed", std::to_string(runSeed) + (options.clockFixed ? " (--clock " + clockText(options.clock) + ")"
                                                                     : " (the system clock at the start)")},
          {"Clocks", "replication i at (run seed + (i − 1) × " + std::to_string(kClockStride) + ") mod " +
                         std::to_string(kHundredthsPerDay) + " hundredths of a second after midnight, fixed for "
                         "its every realization; the first at " + clockText(replicationClock(runSeed, 1))}};
}

// An empty name, or one that is neither of the two, ends in the last branch. The pointers go to
// string literals, so `text` stays valid after `model` is gone.
void describeSavedModel(const std::string& model, SavedModelText& text) {
  if (model == "textbook") {
    text = {kTextbookModel, kTextbookText};
  } else if (model == "program") {
    text = {kProgramModel, kProgramText};
  } else {
    text = {"model not recorded",
            "The results file does not record the model that made it, and no run.json beside it says; "
            "the values may be of the program's model or of the textbook model."};
  }
}
