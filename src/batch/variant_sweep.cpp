// The sweep of a model file's variant: solve first (a variant without exact
// values refuses --exact before anything is written), then the
// realizations, then results.csv and run.json.
#include "batch/variant_sweep.h"

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "batch/command_sequence.h"
#include "batch/export/csv.h"
#include "batch/export/json.h"
#include "batch/messages.h"
#include "batch/report/report_data.h"
#include "batch/session.h"
#include "platform/version.h"
#include "shell/sweep_check.h"
#include "sim/textbook_realization.h"
#include "textbook/settings.h"
#include "textbook/general_engine.h"

using Json = nlohmann::ordered_json;

namespace {

std::string number(double x) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, x);
  return error == std::errc{} ? std::string(text, end) : std::string();
}

// A given seed wins over a fixed clock, and that over the time of day now. The hundredths are
// passed as 0, so only whole seconds count in the last case.
std::uint64_t runSeed(const BatchOptions& options) {
  if (options.textbook.seedGiven) return options.textbook.seed;
  if (options.clockFixed) return clockSeed(options.clock);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return clockSeed(TimeOfDay{static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
                             static_cast<std::uint8_t>(local.tm_sec), 0});
}

void runRealization(const VariantModel& model, const BatchOptions& options, VariantStep& step) {
  // One buffer serves all calls, so two realizations must not run here at the same time.
  static VariantRun run;  // about 40 KB of batches: kept off the stack
  runVariantRealization(model, options.textbook.precision, options.maxEvents, run, step);
}

// The order P, M, T, U must match the exact columns in the heading of formatVariantCsv.
void appendExact(int n, const VariantSolution& s, std::string& csv) {
  for (int k = 0; k < n; ++k) csv += "," + number(s.P[k]);
  for (int k = 0; k < n; ++k) csv += "," + number(s.M[k]);
  for (int k = 0; k < n; ++k) csv += "," + number(s.T[k]);
  csv += "," + number(s.U);
}

std::string runJson(const BatchOptions& options, const std::vector<VariantStep>& steps, std::uint64_t seed,
                    std::chrono::system_clock::time_point started, std::chrono::system_clock::time_point ended) {
  Json run;
  run["program"] = "smo-batch";
  run["version"] = kSmoVersion;
  // A study's unit accepts only "sweep" here; sameParameters calls a folder with any other command
  // foreign.
  run["command"] = options.exactOnly ? "exact" : "sweep";
  addVariantRunParameters(options, seed, run);
  run["started"] = utcText(started);
  run["ended"] = utcText(ended);
  Json realizations = Json::array();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const VariantStep& s = steps[i];
    realizations.push_back({{"step", i + 1},
                            {"rate", s.rate},
                            {"seed", s.seed},
                            {"events", s.events},
                            {"end", s.capped ? "capped" : "converged"}});
  }
  run["realizations"] = realizations;
  return run.dump(2) + "\n";
}

// --exact: per rate and source the simulated P and M with their half-widths
// and whether the exact value lies inside, for the terminal.
void printComparison(int n, const std::vector<VariantStep>& steps, const std::vector<VariantSolution>& exact) {
  std::printf("%10s %6s %14s %12s %14s %8s %14s %12s %14s %8s\n", "rate", "source", "P", "+-", "P exact", "inside",
              "M", "+-", "M exact", "inside");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    for (int k = 0; k < n; ++k) {
      const VariantSourceEstimate& e = steps[i].estimates.source[k];
      const VariantSourceEstimate& h = steps[i].precision.source[k];
      const double p = exact[i].P[k], m = exact[i].M[k];
      // An M whose relative error is still at the unformed mark has no interval to lie in, so its
      // last column says "no int." instead of yes or no.
      const bool mFormed = h.relErrM < kUnformedRelErr;
      // "inside" compares the distance with the half-width: an estimate of 0.20 with half-width
      // 0.01 and an exact value of 0.205 differ by 0.005, so it says yes.
      std::printf("%10.6g %6d %14.6g %12.3g %14.6g %8s %14.6g %12.3g %14.6g %8s\n", steps[i].rate, k + 1, e.P,
                  h.halfWidthP, p, std::fabs(e.P - p) <= h.halfWidthP ? "yes" : "no", e.M, h.halfWidthM, m,
                  !mFormed ? "no int." : std::fabs(e.M - m) <= h.halfWidthM ? "yes" : "no");
    }
  }
}

// A distribution in words: "erlang-3, mean 0.03".
std::string distributionText(const Distribution& d) {
  std::string text = distributionName(d.kind);
  if (d.kind == DistributionKind::erlang) text += "-" + std::to_string(d.phases);
  // A uniform distribution is told by its two ends alone, so it returns before the mean is added.
  if (d.kind == DistributionKind::uniform) return text + " on [" + number(d.low) + ", " + number(d.high) + "]";
  text += ", mean " + number(d.mean);
  if (d.kind == DistributionKind::hyperexponential) text += ", cv " + number(d.cv);
  return text;
}

// The report of a variant's sweep, 1 to 16 sources: P, M and T per source
// and U with their 95% intervals, the exact values when solved, and what
// was run.
void fillVariantReport(const BatchOptions& options, const std::vector<VariantStep>& steps,
                       const std::vector<VariantSolution>& exact, const std::vector<double>& rates, ReportData& data) {
  const VariantModel& m = options.variant;
  // This must come first, because it resets `data` and would wipe anything set earlier.
  describeVariantReport(options, data);
  data.barMeaning = "the 95% confidence interval of the realization (batch means); an M without one shows no bar";
  data.simulated = !steps.empty();
  const int n = m.sourceCount;
  int capped = 0;
  // One row per rate, with steps[i] and exact[i] belonging to rates[i]. Either list may be empty,
  // and its part of the row is then left as it was made: with --exact-only there are no steps,
  // without exact values no exact ones.
  for (std::size_t i = 0; i < rates.size(); ++i) {
    ReportRow row;
    row.rate = rates[i];
    if (!steps.empty()) {
      const VariantStep& s = steps[i];
      row.replications = 1;
      row.capped = s.capped ? 1 : 0;
      capped += row.capped;
      // The report counts sources from 1 and the estimates from 0, hence k - 1.
      for (int k = 1; k <= n; ++k) {
        const VariantSourceEstimate& e = s.estimates.source[k - 1];
        const VariantSourceEstimate& h = s.precision.source[k - 1];
        row.P[k].value = e.P;
        row.M[k].value = e.M;
        row.T[k].value = e.T;
        const bool pFormed = h.relErrP < kUnformedRelErr, mFormed = h.relErrM < kUnformedRelErr;
        // T holds the wait M holds: its interval stands where M's does.
        const bool waitFormed = mFormed || m.capacity == 0;
        // NaN stands for a missing half-width, so an interval that never formed is not taken for
        // one of width 0.
        row.P[k].halfWidth = pFormed ? h.halfWidthP : NAN;
        row.M[k].halfWidth = mFormed ? h.halfWidthM : NAN;
        row.T[k].halfWidth = waitFormed ? h.halfWidthT : NAN;
        row.P[k].noInterval = !pFormed;
        // With a buffer of 0 places this stays false even if M's own interval did not form; the
        // half-width above is still NaN then.
        row.M[k].noInterval = !waitFormed;
        row.T[k].noInterval = !waitFormed;
      }
      row.U.value = s.estimates.U;
      row.U.halfWidth = s.precision.halfWidthU;
    }
    if (!exact.empty()) {
      for (int k = 1; k <= n; ++k) {
        row.P[k].exact = exact[i].P[k - 1];
        row.M[k].exact = exact[i].M[k - 1];
        row.T[k].exact = exact[i].T[k - 1];
      }
      row.U.exact = exact[i].U;
    }
    data.rows.push_back(row);
  }
  if (!steps.empty()) {
    data.facts.push_back({"Realizations", std::to_string(steps.size()) + " (" + std::to_string(capped) + " capped)"});
    char precision[80];
    std::snprintf(precision, sizeof precision, "%g (every relative 95%% half-width below it)",
                  options.textbook.precision);
    data.facts.push_back({"Precision", precision});
    data.facts.push_back({"Seed", std::to_string(steps.front().seed) + " at the first rate, mixed with each rate"});
  }
  if (!exact.empty()) data.facts.push_back({"Exact values", std::string("the stationary solution (") + exact.front().method + ")"});
  data.facts.push_back({"Program", std::string(kBatchName) + " " + kSmoVersion});
}

}  // namespace

// The seed depends on the run's seed and the bits of the rate, not on the rate's place in the
// sweep, so the same rate keeps its seed when the range around it changes. Rates that differ in
// the last bit get different inputs. The first mixing result is dropped and the second is the
// seed.
std::uint64_t variantStepSeed(std::uint64_t seed, double rate) {
  std::uint64_t mix = seed ^ std::bit_cast<std::uint64_t>(rate);
  splitMix64(mix);
  return splitMix64(mix);
}

// Runs event by event until the precision is reached or the event limit is hit. step.seed must be
// set before the call. The precision is tested only when a batch closes, and a limit of 0 means
// none, so then only the precision can end the loop.
void runVariantRealization(const VariantModel& model, double precision, std::uint64_t maxEvents, VariantRun& run,
                           VariantStep& step) {
  startVariantRun(model, step.seed, run);
  step.precision = VariantEstimates{};
  // Marked as unformed from the start, so a run capped before its first estimates shows no
  // interval instead of a relative error of 0.
  for (int k = 0; k < model.sourceCount; ++k) step.precision.source[k].relErrP = step.precision.source[k].relErrM = kUnformedRelErr;
  const std::uint64_t cap = maxEvents;
  bool done = false;
  step.capped = false;
  while (!done) {
    runVariantEvent(run);
    if (run.batchClosed) {
      VariantEstimates estimates;
      if (variantEstimates(run, estimates)) {
        // Each new set replaces the last, so a capped run keeps the precision it had at its last
        // closed batch that gave estimates.
        step.precision = estimates;
        done = variantPrecisionReached(estimates, model.sourceCount, precision);
      }
    }
    // `done` is tested first: a run that reaches its precision on the very event that meets the
    // limit counts as converged, not capped.
    if (!done && cap != 0 && run.events >= cap) done = step.capped = true;
  }
  // The values are taken after the last event, while step.precision dates from a closed batch, so
  // in a capped run the two may cover different stretches.
  runningVariantEstimates(run, step.estimates);
  step.totals = run.totals;
  step.events = run.events;
  step.modelTime = run.now;
}

// Used both to write run.json and, through sameParameters, to recognise a finished unit. Each key
// must therefore follow from the options and the seed alone: a time or a count put here would make
// finished folders foreign. A new key does the same to folders written before it, as their
// run.json lacks it.
void addVariantRunParameters(const BatchOptions& options, std::uint64_t seed, Json& run) {
  run["model"] = "textbook";
  run["modelFile"] = nameText(options.modelFile);  // any bytes, as UTF-8 text
  // Parsed back so that the model stands in the record as a nested object and not as a quoted
  // string.
  run["variant"] = Json::parse(variantModelJson(options.variant));
  // A sweep is recorded by its range and step, a single run by its one rate, so the two never
  // compare as equal.
  if (options.variantSweep) {
    run["range"] = {{"from", realNumber(options.params.rateFrom)}, {"to", realNumber(options.params.rateTo)}};
    run["step"] = realNumber(options.params.rateStep);
  } else {
    run["rate"] = deviceRateOf(options.variant);
  }
  run["precision"] = options.textbook.precision;
  run["seed"] = seed;
  run["exact"] = options.exact || options.exactOnly;
  // A limit of 0 means no limit and is written as null.
  run["maxEvents"] = options.maxEvents == 0 ? Json(nullptr) : Json(options.maxEvents);
}

void describeVariantReport(const BatchOptions& options, ReportData& data) {
  static_assert(kMaxVariantSources <= kReportMaxSources, "the report draws every source a model file may have");
  const VariantModel& m = options.variant;
  // Clears whatever the caller had, so a caller adds its own facts and rows after this call.
  data = ReportData{};
  data.title = "Model file " + options.modelFile + " · the textbook model";
  data.model = "A variant of the textbook model from a model file: " + std::to_string(m.sourceCount) +
               " renewal sources that run on whatever the device does, one device, a buffer of " +
               std::to_string(m.capacity) + " places; every event at its own time.";
  data.pAxis = ReportData::PAxis::logIfWide;
  data.sources = m.sourceCount;
  data.timeAndUse = true;
  // Each rule for a full buffer other than refusing counts as displacing.
  data.displacing = m.whenFull != WhenFull::refuse;
  data.facts.push_back({"Model file", options.modelFile});
  // The intervals are indexed from 1, unlike the estimates of a realization.
  for (int k = 1; k <= m.sourceCount; ++k) {
    data.facts.push_back({"Source " + std::to_string(k), distributionText(m.interval[k]) + " intervals"});
  }
  data.facts.push_back({"Service", distributionText(m.service) + " (at the file's rate; scaled with the device rate)"});
  data.facts.push_back({"Buffer", std::to_string(m.capacity) + " places, " + disciplineName(m.discipline) +
                                      ", when full: " + whenFullName(m.whenFull)});
}

// Two passes: the first asks of every rate whether it can be solved, so an unsuitable variant is
// refused before any solving starts; the second solves and can still fail at a rate. After success
// exact[i] belongs to the i-th rate; after a failure the list may be partly filled and must not be
// used.
bool solveVariantSweep(const BatchOptions& options, std::vector<VariantSolution>& exact, std::string& problem) {
  // Names the flag in the message; --exact-only wins when both are set.
  const char* flag = options.exactOnly ? "--exact-only" : "--exact";
  const std::vector<double> rates = variantSweepRates(options);
  for (double rate : rates) {
    std::string reason;
    if (!variantSolvable(atDeviceRate(options.variant, rate), reason)) {
      problem = problemLine(std::string(flag) + ": " + reason);
      return false;
    }
  }
  exact.clear();
  for (double rate : rates) {
    exact.emplace_back();
    solveVariant(atDeviceRate(options.variant, rate), exact.back());
    if (!exact.back().solved) {
      problem = problemLine(std::string(flag) + ": at device rate " + number(rate) + ": " + exact.back().reason);
      return false;
    }
  }
  return true;
}

// Without a range this is the one rate of the model file. Everything else here pairs its results
// with this list by position, so its order must stay the same from call to call.
std::vector<double> variantSweepRates(const BatchOptions& options) {
  if (!options.variantSweep) return {deviceRateOf(options.variant)};
  SweepPlan plan;
  planRateSweep(options.params, plan);
  std::vector<double> rates;
  // The plan's rates start at index 1, and the second limit keeps the index within maxSteps
  // whatever count the plan gives.
  for (int i = 1; i <= plan.realizations && i <= maxSteps; ++i) rates.push_back(plan.rate[i].value());
  return rates;
}

// The heading and the rows are built separately and must list the same groups in the same order.
// Empty `steps` leaves out all simulated columns and a null `exact` all exact ones; where present,
// each needs an entry for every rate.
void formatVariantCsv(int n, const std::vector<VariantStep>& steps, const std::vector<VariantSolution>* exact,
                      const std::vector<double>& rates, std::string& csv) {
  // One heading per source: for two sources, "P" with "exact" gives ",P1exact,P2exact". The
  // leading comma lets groups be joined after "rate".
  const auto columns = [n](const char* name, const char* suffix) {
    std::string text;
    for (int k = 1; k <= n; ++k) text += std::string(",") + name + std::to_string(k) + suffix;
    return text;
  };
  csv = "rate";
  if (!steps.empty()) {
    csv += columns("P", "") + columns("M", "") + columns("T", "") + ",U" + columns("relErrP", "") +
           columns("relErrM", "") + columns("arrivals", "") + columns("refusals", "") + columns("displaced", "") +
           ",events,modelTime,end";
  }
  if (exact != nullptr) csv += columns("P", "exact") + columns("M", "exact") + columns("T", "exact") + ",Uexact";
  csv += '\n';
  for (std::size_t i = 0; i < rates.size(); ++i) {
    csv += number(rates[i]);
    if (!steps.empty()) {
      const VariantStep& s = steps[i];
      for (int k = 0; k < n; ++k) csv += "," + number(s.estimates.source[k].P);
      for (int k = 0; k < n; ++k) csv += "," + number(s.estimates.source[k].M);
      for (int k = 0; k < n; ++k) csv += "," + number(s.estimates.source[k].T);
      csv += "," + number(s.estimates.U);
      for (int k = 0; k < n; ++k) csv += "," + number(s.precision.source[k].relErrP);
      for (int k = 0; k < n; ++k) csv += "," + number(s.precision.source[k].relErrM);
      for (int k = 0; k < n; ++k) csv += "," + std::to_string(s.totals.source[k].arrivals);
      for (int k = 0; k < n; ++k) csv += "," + std::to_string(s.totals.source[k].refusals);
      for (int k = 0; k < n; ++k) csv += "," + std::to_string(s.totals.source[k].displaced);
      csv += "," + std::to_string(s.events) + "," + number(s.modelTime) + (s.capped ? ",capped" : ",converged");
    }
    if (exact != nullptr) appendExact(n, (*exact)[i], csv);
    csv += '\n';
  }
}

// The steps below share these locals by reference: check fills `exact`, run fills `seed`, `steps`
// and `capped`, and the later ones read them. They stay valid because runCommand is called before
// this function returns.
int runVariantSweep(const BatchOptions& options) {
  // Taken before anything is solved, so the recorded time includes finding the exact values.
  const auto started = std::chrono::system_clock::now();
  const VariantModel& model = options.variant;
  const int n = model.sourceCount;
  const std::vector<double> rates = variantSweepRates(options);
  std::vector<VariantSolution> exact;
  std::vector<VariantStep> steps;
  std::uint64_t seed = 0;
  int capped = 0;
  CommandSteps command;
  command.outputs = {kCsvName, kJsonName};
  command.charts = false;  // the charts hold three sources
  command.check = [&](std::string& problem) {
    // Without a request for exact values nothing is solved, and the empty list tells the later
    // steps to leave them out.
    return !(options.exact || options.exactOnly) || solveVariantSweep(options, exact, problem);
  };
  command.run = [&](const BatchSession&, std::string&) {
    // Chosen once and kept, so that run.json records the very seed the realizations used, even
    // when it came from the clock.
    seed = runSeed(options);
    // Leaves `steps` empty, which the CSV, the report and run.json all take as nothing simulated.
    if (options.exactOnly) return true;
    for (std::size_t i = 0; i < rates.size(); ++i) {
      VariantStep step{};
      step.rate = rates[i];
      // Must be set before the realization runs, which starts its random numbers from it.
      step.seed = variantStepSeed(seed, rates[i]);
      runRealization(atDeviceRate(model, rates[i]), options, step);
      // A bool adds 0 or 1, which makes this the number of capped realizations.
      capped += step.capped;
      std::fprintf(stderr, "realization %zu of %zu: device rate %s, %llu events%s\n", i + 1, rates.size(),
                   number(rates[i]).c_str(), static_cast<unsigned long long>(step.events),
                   step.capped ? ", capped" : "");
      steps.push_back(step);
    }
    return true;
  };
  command.exportResults = [&](std::string& problem) {
    std::string csv;
    formatVariantCsv(n, steps, exact.empty() ? nullptr : &exact, rates, csv);
    const std::string json = runJson(options, steps, seed, started, std::chrono::system_clock::now());
    // run.json goes last and only after the CSV was written: it is the record unitState reads
    // first to tell whether a unit is complete.
    return writeCsvFile(csv, problem) && writeJsonFile(json, problem);
  };
  command.report = [&](ReportData& report) { fillVariantReport(options, steps, exact, rates, report); };
  command.results = [&] {
    // With --exact the check has already solved every rate, so each step has an exact entry to be
    // compared with.
    if (options.exact) printComparison(n, steps, exact);
  };
  command.close = [&] {
    if (options.exactOnly) {
      std::fprintf(stderr, "exact values at %s; %s and %s are in %s\n",
                   counted(static_cast<long long>(rates.size()), "device rate", "device rates").c_str(), kCsvName,
                   kJsonName, nameText(options.outDir).c_str());
    } else {
      std::fprintf(stderr, "%s (%d capped); %s and %s are in %s\n",
                   counted(static_cast<long long>(steps.size()), "realization", "realizations").c_str(), capped,
                   kCsvName, kJsonName, nameText(options.outDir).c_str());
    }
    return 0;
  };
  return runCommand(options, command);
}
