// smo-batch's command line: the option definitions (one place, so a new
// option is one more line there and one read below), the parse into
// BatchOptions, the help built from the definitions, and the refusals.
// Numbers are read with the field editor's own reader, so a rate typed here
// is stored exactly as the parameter screen would store it.
#include "batch/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "batch/batch_messages.h"
#include "batch/replication_seeds.h"
#include "params/model_params.h"
#include "platform/number_text.h"
#include "shell/sweep_check.h"

namespace {

// 2^127 − 2^86: from this magnitude on, storing rounds beyond the largest
// stored real, (2 − 2^-39) × 2^126, and would end the program with code 205.
constexpr Extended kStoredLimit = 0x1p127L - 0x1p86L;

// More child processes at once than any machine has processors for.
constexpr int kMaxJobs = 1024;

// ---- Reading the options ----------------------------------------------------

// A number as the field editor reads it, refused where the editor would
// store 0 (a text that is not a number) or end the program (too large).
bool readNumber(std::string_view option, std::string_view text, Real& value, std::string& problem) {
  int errorPosition = 0;
  const Extended x = parseReal(text, errorPosition);
  if (errorPosition != 0) {
    problem = problemLine(std::string(option) + ": " + inQuotes(text) + " is not a number");
    return false;
  }
  if (fabsl(x) >= kStoredLimit) {
    problem = problemLine(std::string(option) + ": " + inQuotes(text) + " is too large");
    return false;
  }
  value = x;  // rounded to the stored precision, as the parameters hold it
  return true;
}

bool readSources(std::string_view text, OneBased<Real, 3>& rates, std::string& problem) {
  std::string_view rest = text;
  for (int k = 1; k <= 3; ++k) {
    const std::size_t comma = rest.find(',');
    const bool last = k == 3;
    if ((comma == std::string_view::npos) != last) {
      problem = problemLine("--sources: " + inQuotes(text) +
                            " is not three rates separated by commas, as in 100,101,92");
      return false;
    }
    const std::string_view piece = last ? rest : rest.substr(0, comma);
    if (!readNumber("--sources", piece, rates[k], problem)) return false;
    if (!last) rest.remove_prefix(comma + 1);
  }
  return true;
}

bool readDigits(std::string_view text, std::size_t& at, std::size_t minDigits, std::size_t maxDigits,
                std::uint16_t& value) {
  std::size_t n = 0;
  value = 0;
  while (at < text.size() && n < maxDigits && text[at] >= '0' && text[at] <= '9') {
    value = static_cast<std::uint16_t>(value * 10 + (text[at++] - '0'));
    ++n;
  }
  return n >= minDigits;
}

bool readSeparator(std::string_view text, std::size_t& at, char separator) {
  if (at >= text.size() || text[at] != separator) return false;
  ++at;
  return true;
}

// H:MM:SS.CC or HH:MM:SS.CC, 0:00:00.00 to 23:59:59.99.
bool readClock(std::string_view text, TimeOfDay& time, std::string& problem) {
  std::size_t at = 0;
  const bool ok = readDigits(text, at, 1, 2, time.hours) && readSeparator(text, at, ':') &&
                  readDigits(text, at, 2, 2, time.minutes) && readSeparator(text, at, ':') &&
                  readDigits(text, at, 2, 2, time.seconds) && readSeparator(text, at, '.') &&
                  readDigits(text, at, 2, 2, time.hundredths) && at == text.size() && time.hours <= 23 &&
                  time.minutes <= 59 && time.seconds <= 59;
  if (!ok) {
    problem = problemLine("--clock: " + inQuotes(text) +
                          " is not a time of day HH:MM:SS.CC (00:00:00.00 to 23:59:59.99)");
  }
  return ok;
}

// A whole number from `least` to `most`.
bool readCount(std::string_view option, std::string_view text, int least, int most, int& value,
               std::string& problem) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end || value < least || value > most) {
    problem = problemLine(std::string(option) + ": " + inQuotes(text) + " is not a whole number from " +
                          std::to_string(least) + " to " + std::to_string(most));
    return false;
  }
  return true;
}

bool readEventCap(std::string_view text, std::uint64_t& cap, std::string& problem) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, cap);
  if (error != std::errc{} || stop != end || cap == 0) {
    problem = problemLine("--max-events: " + inQuotes(text) + " is not a whole number above 0");
    return false;
  }
  return true;
}

// The refusal of a sweep that cannot run, as one line naming the option.
std::string sweepRefusalLine(const SweepCheck& check, const ModelParams& params) {
  switch (check.problem) {
    case SweepProblem::none:
      return {};
    case SweepProblem::sourceRateZero:
      return problemLine("--sources: the rate of source " + std::to_string(check.source) +
                         " must be above 0 (a source of rate 0 sends no requests)");
    case SweepProblem::rateFromZero:
      return problemLine("--from must be above 0 (a device of rate 0 serves no requests)");
    case SweepProblem::rateStepZero:
      return problemLine("--step is 0, so the sweep would never reach --to; give a step above 0");
    case SweepProblem::tooManySteps:
      if (params.rateStep < 0) {
        return problemLine("--step is negative, so the sweep would never reach --to; give a step above 0");
      }
      return problemLine("the sweep needs " +
                         (check.realizations > kPlanCountLimit ? "more than " + std::to_string(kPlanCountLimit)
                                                               : std::to_string(check.realizations)) +
                         " realizations, but the results hold at most " + std::to_string(maxSteps) +
                         "; use a larger --step or a narrower range");
  }
  return {};
}

constexpr const char* kDescription =
    "smo-batch runs the rate sweep of smo without a window: one realization of the\n"
    "queueing model per device rate, from --from in steps of --step until the rate\n"
    "reaches --to, each until its precision is good enough, every prompt answered\n"
    "with \"go on\". It writes the program's own files, a CSV table and the six\n"
    "result charts.\n";

constexpr const char* kFooter =
    "Numbers are read as the parameter screen reads them: 20, 0.5, 2.5E1.\n"
    "--clock fixes the time of day every realization seeds its random numbers from,\n"
    "so a run can be repeated bit for bit; without it the system clock is read.\n"
    "--max-events ends a realization that has not met its stopping rule after N\n"
    "events; it is recorded like the others and marked capped, and the sweep goes on.\n"
    "--replications N runs N independent sweeps of the same parameters, each at its\n"
    "own fixed clock derived from --clock (or from the system clock), in folders\n"
    "rep-001, rep-002, ... of --out, at most --jobs at a time, and writes summary.csv:\n"
    "per device rate the mean of P1..P3 and M1..M3 over the replications with the\n"
    "half-width of its 95% confidence interval, and how many were capped there.\n"
    "run.json names each replication's clock, to rerun it alone with --clock.\n"
    "\n"
    "Files written into --out (a missing folder is made):\n"
    "  laststat.rez    the sweep's results, byte for byte as smo saves them\n"
    "  fileout.dat     six lines appended per realization, as smo appends them\n"
    "  results.csv     one row per device rate: rate, P1..P3, M1..M3, relErrP1..3,\n"
    "                  relErrM1..3, arrivals1..3, refusals1..3, events, modelTime,\n"
    "                  and \"converged\" or \"capped\"\n"
    "  chart-P1.png .. chart-M3.png   the six result charts, as smo draws them\n"
    "--show FILE runs nothing: it writes results.csv (rate, P and M; the columns a\n"
    "results file does not hold left empty) and the charts from a saved laststat.rez.\n"
    "\n"
    "Progress goes to stderr: one line per realization, and a live bar on a terminal.\n"
    "Exit status: 0 done; 2 refused, with nothing written (a bad option, parameters\n"
    "a sweep cannot run, a folder that cannot be written, a missing or damaged\n"
    "results file); 1 results.csv or a chart could not be written; 3 a replication\n"
    "failed (the summary holds the others).";

}  // namespace


void parseBatchOptions(int argc, const char* const* argv, BatchRequest& request) {
  request = BatchRequest{};
  request.command = BatchCommand::refuse;

  CLI::App app{kDescription, kBatchName};
  app.footer(kFooter);
  app.get_formatter()->column_width(30);
  std::string sources = "100,101,92";
  std::string from = "20";
  std::string to = "30";
  std::string step = "1";
  std::string clock;
  std::string maxEvents;
  std::string out = ".";
  std::string show;
  CLI::Option* sweepOptions[6] = {
      app.add_option("--sources", sources, "arrival rates of sources 1, 2, 3")
          ->type_name("L1,L2,L3")
          ->capture_default_str(),
      app.add_option("--from", from, "device rate of the first realization")->type_name("R")->capture_default_str(),
      app.add_option("--to", to, "device rate at which the sweep ends")->type_name("R")->capture_default_str(),
      app.add_option("--step", step, "increase of the device rate per realization")
          ->type_name("R")
          ->capture_default_str(),
      app.add_option("--clock", clock, "time of day to seed from (default: system clock)")->type_name("HH:MM:SS.CC"),
      app.add_option("--max-events", maxEvents, "cap on the events of each realization (default: none)")
          ->type_name("N"),
  };
  CLI::Option* clockOption = sweepOptions[4];
  CLI::Option* capOption = sweepOptions[5];
  app.add_option("--out", out, "folder the files are written into")->type_name("DIR")->capture_default_str();
  CLI::Option* showOption =
      app.add_option("--show", show, "export a saved laststat.rez; runs nothing")->type_name("FILE");
  std::string replications;
  std::string jobs;
  CLI::Option* replicationsOption =
      app.add_option("--replications", replications, "independent sweeps, summarized with 95% intervals")
          ->type_name("N");
  CLI::Option* jobsOption =
      app.add_option("--jobs", jobs, "replications run at once (default: one per processor)")->type_name("J");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    request.command = BatchCommand::printHelp;
    request.text = app.help();
    return;
  } catch (const CLI::ParseError& error) {
    std::string what = error.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    request.text = problemLine(what + " (smo-batch --help lists the options)");
    return;
  }

  BatchOptions& options = request.options;
  options.outDir = out;
  if (!showOption->empty()) {
    for (const CLI::Option* sweepOption : sweepOptions) {
      if (!sweepOption->empty()) {
        request.text = problemLine("--show runs no sweep, so " + sweepOption->get_name() + " cannot go with it");
        return;
      }
    }
    for (const CLI::Option* sweepOption : {replicationsOption, jobsOption}) {
      if (!sweepOption->empty()) {
        request.text = problemLine("--show runs no sweep, so " + sweepOption->get_name() + " cannot go with it");
        return;
      }
    }
    options.showFile = show;
    request.command = BatchCommand::showResults;
    return;
  }

  std::string& problem = request.text;
  if (!readSources(sources, options.sourceRate, problem) || !readNumber("--from", from, options.rateFrom, problem) ||
      !readNumber("--to", to, options.rateTo, problem) || !readNumber("--step", step, options.rateStep, problem)) {
    return;
  }
  if (!clockOption->empty()) {
    if (!readClock(clock, options.clock, problem)) return;
    options.clockFixed = true;
  }
  if (!capOption->empty() && !readEventCap(maxEvents, options.maxEvents, problem)) return;
  if (!replicationsOption->empty() &&
      !readCount("--replications", replications, 1, kMaxReplications, options.replications, problem)) {
    return;
  }
  if (!jobsOption->empty()) {
    if (replicationsOption->empty()) {
      problem = problemLine("--jobs says how many replications run at once, so it needs --replications");
      return;
    }
    if (!readCount("--jobs", jobs, 1, kMaxJobs, options.jobs, problem)) return;
  }
  if (!(options.rateTo > 0)) {
    problem = problemLine("--to must be above 0 (it is a device rate)");
    return;
  }

  ModelParams params{};
  setModelParams(options.sourceRate[1], options.sourceRate[2], options.sourceRate[3], options.rateFrom,
                 options.rateStep, options.rateTo, params);
  SweepCheck check;
  checkRateSweep(params, check);
  if (check.problem != SweepProblem::none) {
    problem = sweepRefusalLine(check, params);
    return;
  }
  request.command = options.replications > 0 ? BatchCommand::runReplications : BatchCommand::runSweep;
}
