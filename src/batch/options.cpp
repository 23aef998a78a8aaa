// smo-batch's command line: the option table (one row per option, with its
// help, the models it applies to and its reader, so a new option is one row
// and one reader), the parse into BatchOptions, the help built from the same
// table, and the refusals. Numbers are read with the field editor's own reader, so a rate
// typed here is stored exactly as the parameter screen would store it.
#include "batch/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "batch/messages.h"
#include "batch/export/real_text.h"
#include "batch/replications/seeds.h"
#include "batch/solve/variant_search.h"
#include "params/model_params.h"
#include "platform/help_text.h"
#include "platform/number_text.h"
#include "platform/version.h"
#include "shell/sweep_check.h"
#include "textbook/engine.h"
#include "textbook/variant_model.h"

namespace {

// ---- The options ------------------------------------------------------------

enum OptionId {
  // These ids index RawOptions, the parser's arrays and kOptions alike, so the rows of kOptions
  // must stand in exactly this order. A row out of place would give one option's text to another
  // option's reader.
  kSources, kFrom, kTo, kStep, kClock, kMaxEvents, kReplications, kJobs, kOut, kShow,
  kModel, kShape, kCapacity, kOrder, kPrecision, kSeed,  // the model and the textbook model's own
  kArrivalRates,                                          // the textbook model's other way to give the sources
  kModelFile,                                             // a variant of the textbook model
  kReport, kExact, kExactOnly, kLogP,                     // flags, given or not
  kSolve, kTargetP, kTargetM, kRate, kVerify,             // the design question
  // Must stay last, since its value is the number of options and the size of every array indexed
  // by OptionId.
  kOptionCount
};

// The texts given on the command line (or the defaults), and which options
// were given.
struct RawOptions {
  // Holds the default text from the table when the option was not given, and is empty when there
  // is no default. Flags leave it empty.
  std::string text[kOptionCount];
  // Filled after the parse. A reader that must tell a typed value from the default has to look
  // here, since `text` looks the same for both.
  bool given[kOptionCount];
};

// ---- Reading the values -----------------------------------------------------

// The bytes of a file; false with the reason in `failure`.
bool readWholeFile(const std::string& path, std::string& text, std::string& failure) {
  // The bytes are appended to `text`, so the caller passes it empty. On failure it may hold part
  // of the file.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    // errno is read at once, before another library call can change it.
    failure = std::strerror(errno);
    return false;
  }
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
    // Tested after each buffer is added: 1 << 24 is 16777216 bytes, a file of exactly that size
    // still passes, and memory use ends at most one buffer beyond it.
    if (text.size() > (1u << 24)) {
      std::fclose(file);
      failure = "larger than 16 MiB, which no model file is";
      return false;
    }
  }
  // fread returns 0 both at the end of the file and on an error, so ferror tells them apart. It
  // has to be asked before fclose, after which `file` must not be used.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) failure = "could not be read";
  return !failed;
}

// A text with its decimal commas made points, when that makes it a number.
bool commaIsDecimal(std::string_view text, std::string& withPoint) {
  // Without a comma there is nothing to suggest. Otherwise all commas are replaced and the result
  // is tried: "2,5" becomes 2.5 and earns the hint, while a list such as "1,2,3" becomes 1.2.3,
  // which is no number.
  if (text.find(',') == std::string_view::npos) return false;
  withPoint = std::string(text);
  std::replace(withPoint.begin(), withPoint.end(), ',', '.');
  int errorPosition = 0;
  parseReal(withPoint, errorPosition);
  return errorPosition == 0;
}

// A number as the field editor reads it, refused where the editor would
// store 0 (a text that is not a number) or end the program (too large).
bool readNumber(std::string_view option, std::string_view text, Real& value, std::string& problem) {
  int errorPosition = 0;
  const Extended x = parseReal(text, errorPosition);
  // parseReal reports the place where reading failed; 0 means that the whole text was read.
  if (errorPosition != 0) {
    std::string withPoint;
    problem = problemLine(std::string(option) + ": " + inQuotes(text) + " is not a number");
    if (commaIsDecimal(text, withPoint)) problem += "; decimals take a point: " + withPoint;
    return false;
  }
  // Compared while still in extended precision, because storing a number this large in a Real
  // would end the program. fabsl makes the test hold for negative numbers as well.
  if (fabsl(x) >= kStoredLimit) {
    problem = problemLine(std::string(option) + ": " + inQuotes(text) + " is too large (the largest is " +
                          storedRealText(Real(kLargestStored)) + ")");
    return false;
  }
  value = x;  // rounded to the stored precision, as the parameters hold it
  return true;
}

// Cuts the text at its commas and reads one piece per pass. A failure at a later piece leaves the
// earlier rates already written, so `rates` must not be used after false.
bool readSources(const char* option, std::string_view text, OneBased<Real, 3>& rates, std::string& problem) {
  std::string_view rest = text;
  for (int k = 1; k <= 3; ++k) {
    const std::size_t comma = rest.find(',');
    const bool last = k == 3;
    // The first two pieces must be followed by a comma and the third must not. "1,2" fails at the
    // second pass, where no comma is left; "2,5,100,101" fails at the third, where "100,101" still
    // has one.
    if ((comma == std::string_view::npos) != last) {
      problem = problemLine(std::string(option) + ": " + inQuotes(text) +
                            " is not three rates separated by commas, as in 100,101,92");
      // A comma left over in the third piece often comes from decimal commas, so the hint is added
      // in that case alone.
      if (last) problem += " (decimals take a point: 2.5)";
      return false;
    }
    const std::string_view piece = last ? rest : rest.substr(0, comma);
    if (!readNumber(option, piece, rates[k], problem)) return false;
    // Steps over the piece and its comma, so the next pass starts at the next rate.
    if (!last) rest.remove_prefix(comma + 1);
  }
  return true;
}

// Reads up to maxDigits digits from `at` and moves `at` past them, even when there are too few and
// the answer is false. A surplus digit is left in place, where the separator or the end of the
// text is expected, and is refused there.
bool readDigits(std::string_view text, std::size_t& at, std::size_t minDigits, std::size_t maxDigits,
                std::uint16_t& value) {
  std::size_t n = 0;
  value = 0;
  while (at < text.size() && n < maxDigits && text[at] >= '0' && text[at] <= '9') {
    // The callers read at most two digits, so the value stays at or below 99 and cannot overflow
    // 16 bits.
    value = static_cast<std::uint16_t>(value * 10 + (text[at++] - '0'));
    ++n;
  }
  return n >= minDigits;
}

// The end of the text is tested before the character is read, and `at` moves only when the
// separator is there.
bool readSeparator(std::string_view text, std::size_t& at, char separator) {
  if (at >= text.size() || text[at] != separator) return false;
  ++at;
  return true;
}

// H:MM:SS.CC or HH:MM:SS.CC, 0:00:00.00 to 23:59:59.99.
bool readClock(std::string_view text, TimeOfDay& time, std::string& problem) {
  std::size_t at = 0;
  // The chain shares `at`, so its parts must run from left to right, and the first failure stops
  // it. "9:05:00.00" passes with one hour digit, "9:5:00.00" fails at the minutes. The test at ==
  // text.size() refuses anything after the hundredths. On failure `time` may be partly filled.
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

// More child processes at once than any machine has processors for.
constexpr int kMaxJobs = 1024;

// A whole number from `least` to `most`.
bool readCount(std::string_view option, std::string_view text, int least, int most, int& value,
               std::string& problem) {
  // from_chars takes no leading space and no plus sign and reports an empty text or an overflow as
  // an error. It may stop early without one, so `stop` must be at the end: "8x" reads 8 and is
  // refused.
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end || value < least || value > most) {
    problem = problemLine(std::string(option) + ": " + inQuotes(text) + " is not a whole number from " +
                          std::to_string(least) + " to " + std::to_string(most));
    return false;
  }
  return true;
}

// The type is unsigned, so "-1" is refused by from_chars and not wrapped to a huge cap. There is
// no upper bound but the 64 bits themselves; 0 is allowed and means no cap.
bool readEventCap(std::string_view text, std::uint64_t& cap, std::string& problem) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, cap);
  if (error != std::errc{} || stop != end) {
    problem = problemLine("--max-events: " + inQuotes(text) + " is not a whole number (0 for no cap)");
    return false;
  }
  return true;
}

// The refusal of a sweep that cannot run, as one line naming the option.
std::string sweepRefusalLine(const SweepCheck& check, const ModelParams& params) {
  // SweepProblem::none gives an empty text, which checkSweep stores as the problem of a sweep that
  // can run.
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
      // A negative step arrives under the same problem as a sweep that is too long, but a larger
      // step or narrower range is not the first thing to say then, so it gets its own sentence.
      if (params.rateStep < 0) {
        return problemLine("--step is negative, so the sweep would never reach --to; give a step above 0");
      }
      // A count beyond kPlanCountLimit is said as "more than" that limit instead of as an exact
      // number.
      return problemLine("the sweep needs " +
                         (check.realizations > kPlanCountLimit ? "more than " + std::to_string(kPlanCountLimit)
                                                               : std::to_string(check.realizations)) +
                         " realizations, but the results hold at most " + std::to_string(maxSteps) +
                         "; use a larger --step or a narrower range");
  }
  // Reached only for a value that none of the cases returns from.
  return {};
}


// The device rates the sweep stores one step after another (and its plan
// before it), with the sweep's own tests: refused when one would not fit a
// stored real, since storing it would end the run with the overflow report.
bool sweepRatesFit(const BatchOptions& options, std::string& problem) {
  // Repeats the sweep's additions on stored reals, rounding included, so it meets the same rates
  // as the sweep will.
  Real rate = options.params.rateFrom;
  for (int n = 1;; ++n) {
    // The sum is formed in extended precision first, so it can be compared with the limit before
    // it is stored.
    const Extended next = Extended{rate} + Extended{options.params.rateStep};
    if (fabsl(next) >= kStoredLimit) {
      char approx[32];
      std::snprintf(approx, sizeof approx, "%.3Lg", next);
      problem = problemLine("--step: the device rate after realization " + std::to_string(n) + " would be " +
                            approx + ", beyond the largest a real holds (" +
                            storedRealText(Real(kLargestStored)) + "); give a smaller --from or --step");
      return false;
    }
    rate = next;
    // `rate` is already one step ahead, so the rate just run is rate - rateStep. From 20 to 30 by
    // 1 the loop ends at n = 11 with rate 31, since 31 - 1 reaches 30. With a step of 0 that may
    // not happen, so the count limit ends the loop, and checkRateSweep judges such a step later.
    if (rate - options.params.rateStep >= options.params.rateTo || n > kPlanCountLimit) return true;
  }
}

// A whole number from `low` to `high`.
bool readWhole(std::string_view option, std::string_view text, std::uint64_t low, std::uint64_t high,
               std::uint64_t& value, std::string& problem) {
  // The 64-bit unsigned counterpart of readCount: both bounds are allowed, the whole text must be
  // used up, and a minus sign is refused.
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end || value < low || value > high) {
    problem = problemLine(std::string(option) + ": " + inQuotes(text) + " is not a whole number from " +
                          std::to_string(low) + " to " + std::to_string(high));
    return false;
  }
  return true;
}

// ---- The readers: one per option, each given the raw texts ----------------------

using Reader = bool (*)(const RawOptions& raw, BatchOptions& options, std::string& problem);

// Runs whether or not --sources was typed, on the default text in the second case, so the source
// rates are set before --arrival-rates is read.
bool readSourcesOption(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  return readSources("--sources", raw.text[kSources], options.params.sourceRate, problem);
}
// The arrival rates, held whatever the shape: each phase runs at the
// arrival rate times the shape, stored as --sources would store it.
bool readArrivalRates(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  // Not given, it must leave alone the rates that the --sources row has already stored.
  if (!raw.given[kArrivalRates]) return true;
  // Asks for `given` and not for the text, because --sources has a default and its text is not
  // empty when it was left out.
  if (raw.given[kSources]) {
    problem = problemLine("--arrival-rates and --sources cannot go together: both give the sources' rates "
                          "(--sources the rate of one phase, --arrival-rates the requests per unit time)");
    return false;
  }
  OneBased<Real, 3> arrival;
  if (!readSources("--arrival-rates", raw.text[kArrivalRates], arrival, problem)) return false;
  for (int k = 1; k <= 3; ++k) {
    // Needs the final shape, which holds because the model part, with --shape, is read before the
    // sweep part. An arrival rate of 33 with shape 3 is stored as the phase rate 99. The product
    // is tested in extended precision before it is stored.
    const Extended phase = Extended{arrival[k]} * options.textbook.shape;
    if (fabsl(phase) >= kStoredLimit) {
      problem = problemLine("--arrival-rates: " + storedRealText(arrival[k]) + " times the shape " +
                            std::to_string(options.textbook.shape) + " is beyond the largest rate a real holds");
      return false;
    }
    options.params.sourceRate[k] = phase;
  }
  return true;
}
// When the option is not given the text is the table's default, read by the same path as a typed
// value. The same holds for --to and --step below.
bool readFrom(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  return readNumber("--from", raw.text[kFrom], options.params.rateFrom, problem);
}
bool readTo(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  return readNumber("--to", raw.text[kTo], options.params.rateTo, problem);
}
bool readStep(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  return readNumber("--step", raw.text[kStep], options.params.rateStep, problem);
}
bool readClockOption(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  // Without --clock, clockFixed stays as it was and the system clock is used.
  if (!raw.given[kClock]) return true;
  options.clockFixed = true;
  return readClock(raw.text[kClock], options.clock, problem);
}
bool readMaxEvents(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  return readEventCap(raw.text[kMaxEvents], options.maxEvents, problem);
}
bool readReplications(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  // Not given, `replications` keeps its value from the fresh BatchOptions; parseBatchOptions runs
  // a single sweep when it is not above 0.
  if (!raw.given[kReplications]) return true;
  if (!readCount("--replications", raw.text[kReplications], 1, kMaxReplications, options.replications, problem)) {
    return false;
  }
  // --exact-only belongs to the model part, which is read before this, so options.exactOnly is
  // already set.
  if (options.exactOnly) {
    problem = problemLine("--exact-only simulates nothing, so --replications cannot go with it");
    return false;
  }
  return true;
}
bool readJobs(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  if (!raw.given[kJobs]) return true;
  // Looks at raw.given for --solve because its row stands further down the table, so options.solve
  // is not filled yet.
  if (!raw.given[kReplications] && !raw.given[kSolve]) {  // --solve runs its solves and simulations at once too
    problem = problemLine("--jobs says how many replications run at once, so it needs --replications");
    return false;
  }
  return readCount("--jobs", raw.text[kJobs], 1, kMaxJobs, options.jobs, problem);
}
bool readOut(const RawOptions& raw, BatchOptions& options, std::string&) {
  options.outDir = raw.text[kOut];
  return true;
}
// Has no default, so showFile is empty unless --show was given; an empty name is how the run's
// record tells a sweep from a shown file.
bool readShow(const RawOptions& raw, BatchOptions& options, std::string&) {
  options.showFile = raw.text[kShow];
  return true;
}
bool readReport(const RawOptions& raw, BatchOptions& options, std::string&) {
  options.report = raw.given[kReport];
  return true;
}
bool readModel(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  // With a model file the raw text would still be the default "program", so it is passed over. The
  // choice yields a temporary string, which the reference keeps alive to the end of the function.
  const std::string& model = options.modelFile.empty() ? raw.text[kModel] : std::string("textbook");
  if (model != "program" && model != "textbook") {
    problem = problemLine("--model: " + inQuotes(model) +
                          " is not a model; give program (the program's own) or textbook");
    return false;
  }
  options.model = model == "textbook" ? SweepModel::textbook : SweepModel::program;
  if (options.model == SweepModel::textbook) {
    // Replaces the whole set of textbook settings, so this row must be read before --shape,
    // --capacity, --order, --precision and --seed; read after them, it would undo what they
    // stored.
    options.textbook = defaultTextbookSettings();
    options.textbook.maxEvents = 0;  // --max-events is the cap of a batch run
  }
  return true;
}
// Declared ahead because the readers name options through the table, while the table holds
// pointers to the readers.
const char* optionName(int id);  // from the table below

// --model-file: the variant it describes, read whole before anything runs;
// the options that describe today's three-source model cannot go with it.
// Read before the model: with a model file the model is the textbook one.
bool readModelFile(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  if (!raw.given[kModelFile]) return true;
  // Four of these five have defaults, or are read again later, so `given` decides. Even --model
  // textbook is refused here, although the file selects that model itself.
  for (int id : {kSources, kModel, kShape, kCapacity, kOrder}) {
    if (raw.given[id]) {
      problem = problemLine(std::string(optionName(id)) +
                            " cannot go with --model-file: the file describes the whole model");
      return false;
    }
  }
  const std::string& path = raw.text[kModelFile];
  std::string text;
  std::string failure;
  if (!readWholeFile(path, text, failure)) {
    problem = problemLine("--model-file " + inQuotes(path) + ": " + failure);
    return false;
  }
  // Both failures below and above name the file and give the reason on one line; `failure` holds
  // the reason from whichever step failed.
  if (!readVariantModel(text, options.variant, failure)) {
    problem = problemLine("--model-file " + inQuotes(path) + ": " + failure);
    return false;
  }
  // Stored only after the variant was read in full. From here on a name that is not empty means
  // that `variant` is filled and makes readModel choose the textbook model.
  options.modelFile = path;
  // One of the three is enough to ask for a sweep; those not given come from the table's defaults.
  // Without any of them the variant is not swept over device rates.
  options.variantSweep = raw.given[kFrom] || raw.given[kTo] || raw.given[kStep];
  return true;
}

bool readShape(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  std::uint64_t whole = 0;
  if (!readWhole("--shape", raw.text[kShape], 1, kTextbookMaxShape, whole, problem)) return false;
  // The range check has bounded the number by kTextbookMaxShape, so the narrowing to int loses
  // nothing.
  options.textbook.shape = static_cast<int>(whole);
  return true;
}
bool readCapacity(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  std::uint64_t whole = 0;
  if (!readWhole("--capacity", raw.text[kCapacity], 1, kTextbookMaxCapacity, whole, problem)) return false;
  options.textbook.capacity = static_cast<int>(whole);
  return true;
}
// Exact, lower-case words are required; "FIFO" is refused. The default "lifo" takes the same path.
bool readOrder(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  const std::string& order = raw.text[kOrder];
  if (order != "lifo" && order != "fifo") {
    problem = problemLine("--order: " + inQuotes(order) +
                          " is not an order; give lifo (the last placed is served first) or fifo");
    return false;
  }
  options.textbook.order = order == "fifo" ? QueueOrder::fifo : QueueOrder::lifo;
  return true;
}
bool readPrecision(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  Real precision;
  // The first reading, into a Real, brings the usual refusals of readNumber; the number that is
  // kept is read again at the end.
  if (!readNumber("--precision", raw.text[kPrecision], precision, problem)) return false;
  int position = 0;
  // Tells a true 0, refused below with the range, from a tiny positive number that became 0 on
  // storing, for which "must lie above 0" would puzzle the user.
  if (precision == 0 && parseReal(raw.text[kPrecision], position) > 0) {
    // Above 0 as typed, but below the least positive real, so stored as 0:
    // 2.94e-39 ~ 2^-128 (1 + 2^-39), the real just above 2^-128.
    problem = problemLine("--precision: " + inQuotes(raw.text[kPrecision]) +
                          " is below the least a real holds; give at least 2.94e-39 and at most 1");
    return false;
  }
  // Written as a negated test so that whatever is not above 0 is refused, negative numbers
  // included; exactly 1 is allowed.
  if (!(precision > 0) || precision > 1) {
    problem = problemLine("--precision: " + inQuotes(raw.text[kPrecision]) +
                          " must lie above 0 and at most 1 (0.1: each half-width below a tenth of its value)");
    return false;
  }
  int unused = 0;
  options.textbook.precision = static_cast<double>(parseReal(raw.text[kPrecision], unused));  // as typed, not rounded
  return true;
}
bool readSeed(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  // 0 is a valid seed, so the seed itself cannot show that none was given; seedGiven carries that.
  if (!raw.given[kSeed]) return true;
  if (!readWhole("--seed", raw.text[kSeed], 0, UINT64_MAX, options.textbook.seed, problem)) return false;
  options.textbook.seedGiven = true;
  return true;
}
bool readLogP(const RawOptions& raw, BatchOptions& options, std::string&) {
  options.logP = raw.given[kLogP];
  return true;
}
bool readExact(const RawOptions& raw, BatchOptions& options, std::string&) {
  options.exact = raw.given[kExact];
  return true;
}
bool readExactOnly(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  options.exactOnly = raw.given[kExactOnly];
  // Relies on the --exact row standing above --exact-only in the table, so that options.exact is
  // already set here.
  if (options.exact && options.exactOnly) {
    problem = problemLine("--exact and --exact-only cannot go together: --exact-only simulates nothing");
    return false;
  }
  return true;
}

// ---- The design question ------------------------------------------------------

// A number as typed (not rounded to a stored real), above 0.
bool readPositive(std::string_view option, std::string_view text, double& value, std::string& problem) {
  // `stored` serves for the checks of readNumber and is then dropped. The value is parsed again as
  // a double, so 1e-100, which a stored real holds as 0, still counts as above 0.
  Real stored;
  if (!readNumber(option, text, stored, problem)) return false;
  int unused = 0;
  value = static_cast<double>(parseReal(text, unused));
  if (!(value > 0)) {
    problem = problemLine(std::string(option) + ": " + inQuotes(text) + " must be above 0");
    return false;
  }
  return true;
}
bool readTargetP(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  if (!raw.given[kTargetP]) return true;
  if (!readPositive("--target-p", raw.text[kTargetP], options.solve.targetP, problem)) return false;
  // readPositive has refused 0 and below; this adds the upper bound, which excludes 1 itself, and
  // the least value, which is allowed.
  if (!(options.solve.targetP < 1) || options.solve.targetP < 1e-290) {
    problem = problemLine("--target-p: " + inQuotes(raw.text[kTargetP]) +
                          " must lie below 1 and at least 1e-290 (a refusal probability a double keeps)");
    return false;
  }
  return true;
}
bool readTargetM(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  // Kept beside the number because this target is optional, and the solve must know whether there
  // is one to meet.
  options.solve.targetMGiven = raw.given[kTargetM];
  return !raw.given[kTargetM] || readPositive("--target-m", raw.text[kTargetM], options.solve.targetM, problem);
}
bool readRate(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  // Not given, this leaves the rate alone and succeeds; readSolve refuses a capacity question that
  // has no --rate.
  return !raw.given[kRate] || readPositive("--rate", raw.text[kRate], options.solve.rate, problem);
}
bool readVerify(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  return !raw.given[kVerify] ||
         readCount("--verify", raw.text[kVerify], 2, kMaxReplications, options.solve.verify, problem);
}
// --solve, read last: what goes with it and what does not.
bool readSolve(const RawOptions& raw, BatchOptions& options, std::string& problem) {
  // Sets the message and gives back false, so that each refusal below is one return statement.
  const auto refuse = [&](const std::string& what) {
    problem = problemLine(what);
    return false;
  };
  // The rows of --target-p, --target-m, --rate and --verify stand below this one, so their values
  // are not in options.solve yet and this function may ask only whether they were given. The
  // model, the model file and --replications have been read by now.
  if (!raw.given[kSolve]) {
    for (int id : {kTargetP, kTargetM, kRate, kVerify}) {
      if (raw.given[id]) return refuse(std::string(optionName(id)) + " goes with --solve rate or --solve capacity");
    }
    return true;
  }
  const std::string& question = raw.text[kSolve];
  if (question != "rate" && question != "capacity") {
    return refuse("--solve: " + inQuotes(question) +
                  " is not a question; give rate (the device rate) or capacity (the buffer's places)");
  }
  // A question other than none is also what makes parseBatchOptions choose the solve command.
  options.solve.question = question == "rate" ? SolveQuestion::rate : SolveQuestion::capacity;
  const bool textbook = options.model == SweepModel::textbook;
  const bool variant = !options.modelFile.empty();
  // Answered on exact values: the textbook model, and a model file whose
  // variant has them; otherwise by replications.
  const bool exact = variant ? variantHasExactSolution(options.variant) : textbook;
  if (options.exact || options.exactOnly) {
    return refuse(std::string(options.exact ? "--exact" : "--exact-only") +
                  " cannot go with --solve, which writes its own values");
  }
  if (!raw.given[kTargetP]) return refuse("--solve needs --target-p, as in --target-p 0.01");
  // The two questions fix opposite things: the capacity is sought at a given device rate, so
  // --rate is needed and --capacity makes no sense; the rate question is the reverse.
  if (options.solve.question == SolveQuestion::capacity) {
    // A model file passes this test, because readModel has set its model to textbook.
    if (!textbook) return refuse("--solve capacity is for the textbook model only; add --model textbook");
    if (!raw.given[kRate]) return refuse("--solve capacity needs the device rate, as in --rate 400");
    if (raw.given[kCapacity]) return refuse("--capacity cannot go with --solve capacity, which finds it");
  } else if (raw.given[kRate]) {
    return refuse("--rate goes with --solve capacity; --solve rate finds the rate");
  }
  if (exact) {
    // An exact answer uses neither a grid of rates, nor a clock, nor replications, so these are
    // refused when typed. Their defaults do not count as given.
    for (int id : {kFrom, kTo, kStep, kClock, kReplications}) {
      if (raw.given[id]) {
        return refuse(std::string(optionName(id)) +
                      " cannot go with --solve on the " + (variant ? "model file" : "textbook model") +
                      ", whose answer is exact (--verify N checks it by simulation)");
      }
    }
    // Leaves before the replications are filled in, so an exact solve does not get the 10 used for
    // estimates.
    return true;
  }
  if (variant) {
    const std::string why = " (" + variantWithoutExactText(options.variant) + ", so the answer is a simulation estimate)";
    if (raw.given[kVerify]) return refuse("--verify checks an exact answer; the model file has none" + why);
    // One of --from, --to and --step is enough here; the table's defaults, 20, 30 and 1, stand in
    // for the others.
    if (options.solve.question == SolveQuestion::rate && !options.variantSweep) {
      return refuse("--solve rate of the model file needs the grid of device rates, as in --from 10 --to 20 --step 1" +
                    why);
    }
    if (options.solve.question == SolveQuestion::capacity) {
      // The capacity is sought at the one device rate of --rate, so a range of rates would have no
      // effect and is refused.
      for (int id : {kFrom, kTo, kStep}) {
        if (raw.given[id]) {
          return refuse(std::string(optionName(id)) + " cannot go with --solve capacity, which simulates at --rate");
        }
      }
    }
  }
  // Reached by answers that come from simulation. The 10 is filled in here and not as a table
  // default, because there it would turn a plain sweep into a replicated one.
  if (!raw.given[kReplications]) {
    options.replications = 10;
  } else if (options.replications < 2) {
    return refuse("--solve needs at least 2 --replications for its intervals");
  }
  return true;
}

// ---- The table --------------------------------------------------------------

// What an option belongs to, which is also the order they are read in: the
// command's own (any command takes them), then the model file (which, when
// given, makes the model the textbook one), then the model (which the rest
// is read against), then the sweep. Only the command's own go with --show.
enum class Part { command, modelFile, model, sweep };

// The models an option applies to.
enum class Models { both, textbookOnly };

// The groups of the help, in the order it lists them.
enum class HelpGroup { sweep, textbook, modelFile, replications, solve, output };
// Indexed by the integer value of HelpGroup, so the headings must keep the order of its
// enumerators. batchHelp also takes the number of groups from this array, so a group without a
// heading would be missing from the help.
constexpr const char* kGroupHeadings[] = {
    "The sweep:", "The textbook model (with --model textbook):", "Model files:",
    "Replications:", "The design question (--solve):", "Output:"};

// Every option; the help lists them group by group, in this order.
struct OptionDef {
  // Written with its dashes, as the parser registers it and findOption compares it.
  const char* name;
  // This also decides how the option is parsed: nullptr binds it to the flag array, anything else
  // to its raw text.
  const char* valueName;    // the form of its value in the help; nullptr: a flag, given or not
  const char* help;
  // Read as if the user had typed it, so it must pass the option's own reader.
  const char* defaultText;  // nullptr: no default shown
  // Must be set for an option that takes a value, because the messages append it to a string.
  // Flags leave it nullptr; findOption skips them, so their example is not used.
  const char* example;      // a value for the messages that say how to give it
  Part part;
  // With textbookOnly, readPart refuses the option under the program's model, and skips its reader
  // when it was not given.
  Models models;
  // Also called when the option was not given, so a reader without a default text must check
  // raw.given itself.
  Reader read;
  HelpGroup group;
};

// Within one part the rows are read from top to bottom, and some readers depend on it: --model
// before the textbook settings, --exact before --exact-only, --sources before --arrival-rates,
// --replications before --solve. A moved row moves its OptionId too.
const OptionDef kOptions[kOptionCount] = {
    {"--sources", "L1,L2,L3", "phase rates of sources 1, 2, 3; an arrival interval is --shape phases",
     "100,101,92", "100,101,92", Part::sweep, Models::both, &readSourcesOption, HelpGroup::sweep},
    {"--from", "R", "device rate (service rate) of the first realization", "20", "20", Part::sweep, Models::both,
     &readFrom, HelpGroup::sweep},
    {"--to", "R", "device rate at which the sweep ends", "30", "30", Part::sweep, Models::both, &readTo,
     HelpGroup::sweep},
    {"--step", "R", "increase of the device rate per realization", "1", "1", Part::sweep, Models::both, &readStep,
     HelpGroup::sweep},
    {"--clock", "HH:MM:SS.CC", "time of day to seed from (default: the system clock)", nullptr, "12:34:56.78",
     Part::sweep, Models::both, &readClockOption, HelpGroup::sweep},
    {"--max-events", "N", "cap on the events of each realization; 0: no cap", "100000000", "1000000", Part::sweep,
     Models::both, &readMaxEvents, HelpGroup::sweep},
    {"--replications", "N", "independent sweeps, summarized with 95% intervals", nullptr, "8", Part::sweep,
     Models::both, &readReplications, HelpGroup::replications},
    {"--jobs", "J", "replications (or --solve's solves) run at once (default: one per processor)", nullptr, "4", Part::sweep, Models::both,
     &readJobs, HelpGroup::replications},
    {"--out", "DIR", "folder the files are written into, made with its parents when missing", ".", "results",
     Part::command, Models::both, &readOut, HelpGroup::output},
    {"--show", "FILE", "export a saved laststat.rez; runs nothing", nullptr, "results/laststat.rez", Part::command,
     Models::both, &readShow, HelpGroup::output},
    {"--model", "program|textbook", "the model the sweep runs; see Two models below", "program", "textbook", Part::model,
     Models::both, &readModel, HelpGroup::sweep},
    {"--shape", "N", "exponential phases per arrival interval", "3", "3", Part::model, Models::textbookOnly,
     &readShape, HelpGroup::textbook},
    {"--capacity", "N", "places in the buffer", "4", "4", Part::model, Models::textbookOnly, &readCapacity,
     HelpGroup::textbook},
    {"--order", "lifo|fifo", "which waiting request the device takes", "lifo", "fifo", Part::model,
     Models::textbookOnly, &readOrder, HelpGroup::textbook},
    {"--precision", "X", "relative 95% half-width each P and M must reach", "0.1", "0.05", Part::model,
     Models::textbookOnly, &readPrecision, HelpGroup::textbook},
    {"--seed", "N", "seed of the random numbers (default: the time of day)", nullptr, "1", Part::model,
     Models::textbookOnly, &readSeed, HelpGroup::textbook},
    {"--arrival-rates", "A1,A2,A3", "arrival rates instead of --sources; phase rate = A x shape", nullptr,
     "33,33,30", Part::sweep, Models::textbookOnly, &readArrivalRates, HelpGroup::textbook},
    {"--model-file", "FILE", "the textbook model of a variant described in FILE (JSON; see the README)", nullptr,
     "variant.json", Part::modelFile, Models::both, &readModelFile, HelpGroup::modelFile},
    {"--report", nullptr,
     "write report.html and report.pdf as well, and each chart as PNG, SVG and PDF for documents", nullptr,
     nullptr, Part::command, Models::both, &readReport, HelpGroup::output},
    {"--exact", nullptr, "the exact P and M beside the simulated ones in results.csv", nullptr, nullptr, Part::model,
     Models::textbookOnly, &readExact, HelpGroup::textbook},
    {"--exact-only", nullptr, "the exact P and M over the range, nothing simulated", nullptr, nullptr, Part::model,
     Models::textbookOnly, &readExactOnly, HelpGroup::textbook},
    {"--log-p", nullptr, "the report's P on a log axis (the textbook model's when P spans decades)", nullptr,
     nullptr, Part::command, Models::both, &readLogP, HelpGroup::output},
    {"--solve", "rate|capacity", "the smallest device rate, or buffer, that meets the targets (see below)", nullptr,
     "rate", Part::sweep, Models::both, &readSolve, HelpGroup::solve},
    {"--target-p", "X", "every source's refusal probability at most X", nullptr, "0.01", Part::sweep,
     Models::both, &readTargetP, HelpGroup::solve},
    {"--target-m", "Y", "every source's mean waiting time at most Y as well", nullptr, "0.01", Part::sweep,
     Models::both, &readTargetM, HelpGroup::solve},
    {"--rate", "R", "--solve capacity: the device rate", nullptr, "400", Part::sweep, Models::textbookOnly,
     &readRate, HelpGroup::solve},
    {"--verify", "N", "textbook model: N simulations at the answer beside the exact values", nullptr, "10",
     Part::sweep, Models::textbookOnly, &readVerify, HelpGroup::solve},
};

const char* optionName(int id) { return kOptions[id].name; }

bool isFlag(const OptionDef& def) { return def.valueName == nullptr; }

// The options of `part` in the order of the table, each read by its reader;
// an option for the textbook model only is refused with the program's.
bool readPart(Part part, const RawOptions& raw, BatchOptions& options, std::string& problem) {
  // Goes through the whole table and picks the rows of one part, so the caller sets the order of
  // the parts and the table the order inside them.
  for (int id = 0; id < kOptionCount; ++id) {
    const OptionDef& def = kOptions[id];
    if (def.part != part) continue;
    if (def.models == Models::textbookOnly && options.model != SweepModel::textbook) {
      // Left out, a textbook option is passed over, default and all; refusing on the default text
      // would make every run of the program's model fail.
      if (!raw.given[id]) continue;
      problem = problemLine(std::string(def.name) +
                            " is for the textbook model only; add --model textbook, or leave it out");
      return false;
    }
    // The first refusal ends the reading, so `problem` holds one message. Options read before it
    // stay stored, which is harmless because the command is then refused.
    if (!def.read(raw, options, problem)) return false;
  }
  return true;
}

// What no single option says: a device rate to end at, rates a stored real
// holds, and a sweep the program would run.
// The model time is kept in a real, so a source whose one interval can pass
// the largest real (2^127) would end the first realization with the
// overflow report. The longest interval of a source of rate r is the most
// -ln of its uniforms can give over r: in the program's model three draws of
// at least 2^-32 each, 96 ln 2 / r; in the textbook model `shape` draws of
// at least 2^-53, shape * 53 ln 2 / r. Such rates are refused before
// anything runs (the window program keeps its behaviour).
bool sourceIntervalsFit(const BatchOptions& options, std::string& problem) {
  if (options.exactOnly || !options.modelFile.empty()) return true;  // nothing simulated, or another model
  constexpr long double kLn2 = 0.693147180559945309417L;
  // With shape 3 the textbook bound is 3 × 53 × 0.6931 = 110.2; the program's is 96 × 0.6931 =
  // 66.54. Divided by the rate, it gives the longest interval of a source.
  const long double longestLog =
      options.model == SweepModel::textbook ? options.textbook.shape * 53 * kLn2 : 96 * kLn2;
  constexpr long double kLimit = 0x1p127L;  // the least value a real cannot hold
  for (int k = 1; k <= 3; ++k) {
    const long double rate = options.params.sourceRate[k].value();
    // A rate that is not above 0 is passed over, since the quotient would be no interval. For
    // others the test asks whether the longest interval stays below 2^127.
    if (!(rate > 0) || longestLog / rate < kLimit) continue;
    char text[256];
    std::snprintf(text, sizeof text,
                  "--sources: the rate of source %d, %.3Lg, is too small: its longest interval, %.3Lg, would "
                  "pass the largest number the model time is kept in (%.3Lg); give at least %.3Lg",
                  k, rate, longestLog / rate, kLimit, longestLog / kLimit * (1 + 1e-3L));
    problem = problemLine(text);
    return false;
  }
  return true;
}

bool checkSweep(BatchOptions& options, std::string& problem) {
  // Checked first, since the loops that follow run towards rateTo.
  if (!(options.params.rateTo > 0)) {
    problem = problemLine("--to must be above 0 (it is a device rate)");
    return false;
  }
  // Must come before checkRateSweep, whose plan stores the same device rates: a sum too large for
  // a real would end the program there instead of giving a message.
  if (!sweepRatesFit(options, problem)) return false;
  if (!sourceIntervalsFit(options, problem)) return false;
  ModelParams& params = options.params;
  setModelParams(params.sourceRate[1], params.sourceRate[2], params.sourceRate[3], params.rateFrom, params.rateStep,
                 params.rateTo, params);
  SweepCheck check;
  checkRateSweep(params, check);
  // The step must be above 0 because a negative one is reported as too many steps as well, and no
  // larger limit would help it. From 20 to 300 by 10 there are 29 rates: too many for a sweep,
  // allowed here.
  if (options.exactOnly && check.problem == SweepProblem::tooManySteps && params.rateStep > 0) {
    // The exact values are no realizations: the results table's 20 do not
    // bind them, up to kMaxExactRates.
    if (check.realizations <= kMaxExactRates) return true;
    problem = problemLine("--exact-only: the range needs more than " + std::to_string(kMaxExactRates) +
                          " device rates, the most the exact values are found at; use a larger --step or a "
                          "narrower range");
    return false;
  }
  // Empty when nothing is wrong, so `problem` is written on both outcomes; the return value is
  // what tells them apart.
  problem = sweepRefusalLine(check, params);
  return check.problem == SweepProblem::none;
}

// Finds options that take a value; flags, and names that are not in the table, give nullptr. The
// pointer goes into the static table and stays valid.
const OptionDef* findOption(std::string_view name) {
  for (const OptionDef& def : kOptions) {
    if (!isFlag(def) && name == def.name) return &def;
  }
  return nullptr;
}

// An option whose value is another option's name was given without one:
// "--from --to 30" leaves --from without a value.
bool missingValue(const RawOptions& raw, std::string& problem) {
  for (int id = 0; id < kOptionCount; ++id) {
    const std::string& text = raw.text[id];
    // The name is cut at '=', so "--to=30" in the place of a value is recognized as well. --help
    // and --version are compared by hand because the table does not hold them. A negative number
    // starts with one dash and passes as a value.
    if (text.rfind("--", 0) == 0 && (findOption(text.substr(0, text.find('='))) != nullptr || text == "--help" ||
                                     text == "--version")) {
      const OptionDef& def = kOptions[id];
      problem = problemLine(std::string(def.name) + " needs a value, as in " + def.name + " " + def.example);
      return true;
    }
  }
  return false;
}

constexpr const char* kHelpHint = "; smo-batch --help lists the options";

// The option parser's own complaints, said as the other refusals are.
std::string parseErrorLine(const CLI::ParseError& error, const CLI::App& app) {
  const std::string what = error.what();
  // The kinds of error are told apart by their class, the more telling ones first; what none of
  // the branches answers falls through to the library's own text at the end.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // The arguments that the parser could not place. Only the first is named, to keep the message
    // to one line.
    const std::vector<std::string> extras = app.remaining();
    const std::string first = extras.empty() ? std::string() : extras.front();
    if (!first.empty() && first[0] == '-') return problemLine("unknown option " + first + kHelpHint);
    return problemLine("unexpected argument " + inQuotes(first) +
                       ": every value follows its option, as in --from 20" + kHelpHint);
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // The library's message starts with the option's name and a colon, so the part before the
    // colon is looked up in the table. If it is not there, the general message below is used.
    const OptionDef* def = findOption(std::string_view(what).substr(0, what.find(':')));
    if (def != nullptr) {
      // These words come from the library's message for an option given too often; other
      // mismatches mean that the value is missing.
      if (what.find("At Most") != std::string::npos) {
        return problemLine(std::string(def->name) + " is given more than once; give it once");
      }
      return problemLine(std::string(def->name) + " needs a value, as in " + def->name + " " + def->example);
    }
  }
  // A flag given a value it cannot take: "Could not convert: --help = x".
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    const std::size_t name = what.find("--");
    const std::size_t equals = what.find(" = ");
    // The name lies between the first "--" and " = ". Both must be found in that order, or the
    // length for substr would be wrong.
    if (name != std::string::npos && equals != std::string::npos && equals > name) {
      return problemLine(what.substr(name, equals - name) + " takes no value: give it alone" + kHelpHint);
    }
  }
  std::string line = what;
  // A message of several lines is joined into one, as the other refusals are.
  std::replace(line.begin(), line.end(), '\n', ' ');
  return problemLine(line + kHelpHint);
}

// ---- The help, made from the table -------------------------------------------

constexpr const char* kUsage =
    "Usage: smo-batch [OPTIONS]\n"
    "  or:  smo-batch --show FILE [--out DIR] [--report]\n"
    "  or:  smo-batch --study FILE [--out DIR] [--jobs J] [STUDY OPTIONS]\n";

constexpr const char* kDescription =
    "smo-batch runs the rate sweep of smo without a window: one realization (one simulation run) of the "
    "queueing model per device rate, from --from in steps of --step until the rate reaches --to, each until "
    "its precision is good enough, every prompt answered with \"go on\". It writes the program's own files, a "
    "CSV table, a record of the run and the six result charts, and with --report a report to read and print.";

// The study's options: read by the study command, listed here with the others.
const HelpRow kStudyRows[] = {
    {"--study FILE", "run the sweeps of every combination of the values a JSON file lists, each replication "
                     "of each a unit in <scenario>/rep-NNN of --out; run again, it resumes where it stopped"},
    {"--jobs J", "units run at once (default: one per processor)"},
    {"--status", "the units done, pending, failed and running, each failed one with its reason"},
    {"--units", "the units still to run, one number a line (for GNU parallel)"},
    {"--unit K", "run unit K alone"},
    {"--merge", "merge the finished units into study.csv and study.json"},
    {"--report", "with a run, --merge or --slurm: the study's report as well"},
    {"--slurm", "submit a Slurm job array of the units still to run, at most --jobs at once, and a merge job "
                "after it"},
    {"--slurm-option OPTION", "an #SBATCH line of both scripts, as \"--partition=short\"; once per line"},
    {"--dry-run", "with --slurm: write the scripts and print the sbatch commands, submit nothing"},
};

// Defaults and limits are written out by hand in this prose, such as the cap of 100000000 events
// and the 10 replications of --solve. A change to them in kOptions or readSolve needs the same
// change here.
constexpr const char* kNotes[] = {
    "Numbers are read as the parameter screen reads them: 20, 0.5, 2.5E1. The time unit is arbitrary and the "
    "same for every rate: a device rate of 20 serves 20 requests per unit of time, a source rate of 100 makes "
    "100 phases per unit, so one request per --shape (3) phases.",
    // No note starts with an option: help2man would take it for one.
    "With --clock, the time of day every realization seeds its random numbers from is fixed, so a run can be "
    "repeated bit for bit; without it the system clock is read.",
    "With --max-events N, a realization that has not met its stopping rule ends after N events; it is recorded like "
    "the others and marked capped, and the sweep goes on. The default cap, 100000000 events, is a few seconds "
    "of one realization, so a run always ends; --max-events 0 runs every realization until its rule is met, "
    "which with the default sources takes minutes above a device rate of about 110 and hours above about 150, "
    "as refusals grow rare.",
    "With --replications N, smo-batch runs N independent sweeps of the same parameters, each at its own fixed clock derived "
    "from --clock (or from the system clock), in folders rep-001, rep-002, ... of --out, at most --jobs at a "
    "time, and writes summary.csv: per device rate the mean of P1..P3 and M1..M3 over the replications with "
    "the half-width of its 95% confidence interval, and how many were capped there. run.json names each "
    "replication's clock, to rerun it alone with --clock. With the textbook model each replication has its "
    "own --seed instead, derived from --seed (or the clock), and run.json names those.",
    "Two models. program (the default) is smo's own: every pending interval is kept as drawn and not reduced "
    "by the time that passes, and an idle device discards them. textbook: the sources run on whatever the "
    "device does, every event happens at its own time, in double precision; --shape phases per arrival "
    "interval, --capacity places, --order lifo or fifo. Each realization runs until the 95% half-width of "
    "every P and M (batch means) is below --precision times its value. With --seed N the realization at a "
    "device rate draws the same numbers in every run; without it the time of day seeds it. --sources gives "
    "each source's phase rate: with --shape N its arrival rate is the phase rate over N, so a new shape "
    "changes the load; --arrival-rates A1,A2,A3 holds the arrival rates instead (phase rate A x N). --exact "
    "adds the exact P1..P3 and M1..M3 of the textbook model to results.csv (a value too small for a double to "
    "keep reads <1e-290) and compares them on stdout (with --replications, the means over the replications, "
    "and summary.csv gets them too); --exact-only computes them without simulating, at up to 1000 device "
    "rates (results.csv, run.json, the report, the table on stdout; the six screen charts only up to 20 "
    "rates, laststat.rez never).",
    "In the textbook model's results.csv and summary.csv, noInterval names the values without a 95% interval "
    "(an M of last-in first-out under heavy load, a P of no refusal, a source with too few requests; one with "
    "none is left empty), and P1bound..P3bound give the 95% upper bound of a P with no refusal "
    "(1 - 0.05^(1/n) for n requests, about 3/n). With --log-p the report draws P on a log axis; the textbook "
    "model's report does so when P spans two decades.",
    "The design question. With --solve rate --target-p X [--target-m Y], smo-batch gives the smallest device "
    "rate at which every source's P is at most X (and M at most Y) and stays so at every higher rate. With "
    "--model textbook it is found from the exact solution to a relative 1e-9 and printed on one line with the "
    "exact P and M there; --solve capacity --rate R gives the smallest buffer (1 to 64 places) that meets the "
    "targets at device rate R, with the values there and at one place fewer; --verify N runs N simulations at "
    "the answer and shows their 95% intervals beside the exact values. With --model program it is a "
    "simulation estimate on the grid --from/--to/--step: --replications N (default 10) sweeps, and the first "
    "grid rate from which the upper 95% bound of every P stays at or below X. With --model-file the answer is "
    "exact where the variant has exact values (phase-type sources; phase-type or constant service; capacity "
    "0 to 64) and otherwise a simulation estimate: --replications N (default 10) at every rate of the grid "
    "--from/--to/--step, or at --rate over the capacities from 0 upwards. solve.json holds the inputs, "
    "the answer, the values and the search; with --report the report draws P and M around the answer with "
    "the targets and the answer marked. Targets that cannot be met are refused (status 2, nothing written).",
    "With --show FILE, nothing runs: smo-batch writes results.csv (rate, P and M; the columns a results file does not hold "
    "left empty), run.json and the charts from a saved laststat.rez, and with --report the report of it.",
    "Progress goes to stderr: one line per realization, a live bar on a terminal, and otherwise a line about "
    "every 10 seconds of a long realization.",
};

const HelpRow kFileRows[] = {
    {"laststat.rez", "the sweep's results, byte for byte as smo saves them"},
    {"fileout.dat", "six lines appended per realization, as smo appends them"},
    {"results.csv", "one row per device rate: rate, P1..P3, M1..M3, relErrP1..3, relErrM1..3, arrivals1..3, "
                    "refusals1..3, events, modelTime, \"converged\" or \"capped\", and the values left empty "
                    "because the realization never recomputed them"},
    {"run.json", "how the run was made: version, parameters, clock, cap, times"},
    {"chart-*.png", "the six result charts chart-P1.png .. chart-M3.png, as smo draws them"},
    {"solve.json", "with --solve: the question, the inputs, the answer, the values there and the search"},
    {"report.html", "with --report: what was run, P and M of every source against the device rate with "
                    "their bars, and the table of results, to read on any screen"},
    {"report.pdf", "with --report: the same on A4 pages, to print"},
    {"report-P.*", "with --report: the chart of P as report-P.png, report-P.svg and report-P.pdf, sized for a "
                   "one-column figure"},
    {"report-M.*", "with --report: the chart of M, the same three ways"},
};

const HelpRow kExitRows[] = {
    {"0", "done"},
    {"1", "results.csv, run.json, a chart or a report file could not be written (or memory ran out)"},
    {"2", "refused, with nothing written: a bad option, parameters a sweep cannot run, an output folder or "
          "file that cannot be written, a missing or damaged results file for --show, an --out folder another "
          "replicated run is writing"},
    {"3", "a replication failed; summary.csv holds the others"},
    {"130, 143", "stopped by SIGINT or SIGTERM: a sweep first writes results.csv and run.json of the "
                 "realizations that finished, replications summary.csv of those that finished (run.json says "
                 "where it stopped); a second signal ends at once; every file is whole or absent, never cut; SIGHUP (the "
                 "terminal closed) is taken as SIGTERM, status 129"},
    {"other", "after the program's own report \"Runtime error NNN at ...\" when writing laststat.rez or "
              "fileout.dat failed, NNN: 3 path not found, 5 access denied, 101 disk full, 205 a number too "
              "large to be stored, others the system's own error code"},
};

struct HelpExample {
  const char* what;
  const char* command;
};
const HelpExample kExamples[] = {
    {"The program's own sweep from device rate 20 to 30, as smo runs it, repeatable by its clock.",
     "smo-batch --clock 12:00:00.00 --out run1"},
    {"The textbook queue with FIFO order, its exact values beside the simulated ones, and a report.",
     "smo-batch --model textbook --order fifo --exact --to 100 --step 10 --report"},
    {"The exact values alone, over a wide range.",
     "smo-batch --model textbook --exact-only --to 300 --step 20 --out exact"},
    {"Eight replications with 95% confidence intervals, four at a time.",
     "smo-batch --replications 8 --jobs 4 --clock 12:00:00.00 --out reps"},
    {"The smallest device rate at which every source's refusal probability is at most 1%, exactly.",
     "smo-batch --model textbook --solve rate --target-p 0.01 --out design"},
    {"The files and the report of a laststat.rez that smo saved.",
     "smo-batch --show laststat.rez --report --out shown"},
};

// The column each group's help starts at: past the longest option with
// its value, and two spaces.
constexpr std::size_t kHelpColumn = 28;

// The longest results are "--model program|textbook" and "--arrival-rates A1,A2,A3", 24 characters
// each; a longer one calls for a wider kHelpColumn.
std::string optionLeft(const OptionDef& def) {
  return isFlag(def) ? std::string(def.name) : std::string(def.name) + " " + def.valueName;
}

// The default is appended from the same field the parser uses, so help and behaviour cannot
// differ: --from ends in "(default: 20)". Options without one say in their own text what happens.
std::string optionHelp(const OptionDef& def) {
  std::string help = def.help;
  if (def.defaultText != nullptr) help += std::string(" (default: ") + def.defaultText + ")";
  return help;
}

std::string batchHelp() {
  std::string help = kUsage;
  help += '\n';
  appendWrapped(help, kDescription);
  help += "\nOptions:\n\n";
  // One pass over the table per heading: the headings set the order of the groups, the table the
  // order of the rows within each.
  for (int g = 0; g < static_cast<int>(std::size(kGroupHeadings)); ++g) {
    std::vector<HelpRow> rows;
    for (const OptionDef& def : kOptions) {
      if (static_cast<int>(def.group) == g) rows.push_back({optionLeft(def), optionHelp(def)});
    }
    appendOptionGroup(help, kGroupHeadings[g], rows, kHelpColumn);
  }
  // These rows are a list of their own, because the study command reads those options and kOptions
  // has no reader for them.
  appendOptionGroup(help, "Studies (with --study FILE; the other options do not go with it):",
                    {std::begin(kStudyRows), std::end(kStudyRows)}, kHelpColumn);
  appendOptionGroup(help, "Other:",
                    {{"-h, --help", "print this help and exit"}, {"--version", "print the version and exit"}},
                    kHelpColumn);
  help += "Notes:\n";
  for (const char* note : kNotes) {
    appendWrapped(help, note, 2);
    help += '\n';
  }
  // The column fits the left-hand texts of each list: "130, 143" has 8 characters here,
  // "laststat.rez" has 12 in the next.
  appendOptionGroup(help, "Exit status:", {std::begin(kExitRows), std::end(kExitRows)}, 12);
  appendOptionGroup(help, "Files:", {std::begin(kFileRows), std::end(kFileRows)}, 16);
  help += "Examples:\n";
  for (const HelpExample& example : kExamples) {
    help += '\n';
    appendExample(help, example.what, example.command);
  }
  return help;
}

}  // namespace

void parseBatchOptions(int argc, const char* const* argv, BatchRequest& request) {
  // Starts from a fresh request set to refuse, so every early return below that only fills in the
  // text is a refusal. The command changes only once a request has proved good.
  request = BatchRequest{};
  request.command = BatchCommand::refuse;

  CLI::App app{kDescription, kBatchName};
  // --help and --version are plain flags, so that a stray argument beside
  // them is refused like any other.
  bool help = false;
  bool version = false;
  // Called without a name it removes the library's own help flag, which would otherwise end the
  // parse by an exception; -h and --help are then added as ordinary flags.
  app.set_help_flag();
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  RawOptions raw{};
  bool flag[kOptionCount] = {};
  // The pointers belong to `app` and are good as long as it lives. The parser writes through
  // references into raw.text and flag, so these arrays must stay in place until the parse is over.
  CLI::Option* option[kOptionCount];
  for (int id = 0; id < kOptionCount; ++id) {
    const OptionDef& def = kOptions[id];
    if (isFlag(def)) {
      option[id] = app.add_flag(def.name, flag[id], def.help);
      continue;
    }
    // Set before the option is added, because capture_default_str takes the text's value at that
    // moment. The readers find it there too when the option is not given.
    if (def.defaultText != nullptr) raw.text[id] = def.defaultText;
    option[id] = app.add_option(def.name, raw.text[id], def.help)->type_name(def.valueName);
    if (def.defaultText != nullptr) option[id]->capture_default_str();
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // A missing value is looked for first because it causes misleading errors later on: in "--from
    // --to 30", --from takes "--to" and the 30 is left over, so the parser would complain of a
    // stray 30.
    if (!missingValue(raw, request.text)) request.text = parseErrorLine(error, app);
    return;
  }
  // The same slip can also parse without an error, as in "--from --to", so it is looked for again.
  if (missingValue(raw, request.text)) return;
  // Answered before the readers run, so --help works beside a value that would be refused, as in
  // "--from x --help". It also goes before --version.
  if (help) {
    request.command = BatchCommand::printHelp;
    request.text = batchHelp();
    return;
  }
  if (version) {
    request.command = BatchCommand::printVersion;
    request.text = std::string(kBatchName) + " " + kSmoVersion + "\n";
    return;
  }
  // A value option counts as given when it stood on the command line, even with the default's own
  // value: "--from 20" is given, while a bare command line is not, although both have the text
  // "20".
  for (int id = 0; id < kOptionCount; ++id) raw.given[id] = isFlag(kOptions[id]) ? flag[id] : !option[id]->empty();

  BatchOptions& options = request.options;
  if (raw.given[kShow]) {
    // Checked by part and not by a list of names, so a new option outside the command's own part
    // is refused with --show without a change here.
    for (int id = 0; id < kOptionCount; ++id) {
      if (kOptions[id].part != Part::command && raw.given[id]) {
        request.text = problemLine(std::string("--show runs no sweep, so ") + kOptions[id].name +
                                   " cannot go with it");
        return;
      }
    }
    // The result can be left aside because the four readers of this part, for --out, --show,
    // --report and --log-p, always succeed. A reader there that could refuse would need its answer
    // checked.
    readPart(Part::command, raw, options, request.text);
    request.command = BatchCommand::showResults;
    return;
  }
  // The order matters, and && stops at the first refusal. The model file comes before the model,
  // which it decides; the model before the sweep, whose readers use the shape and exactOnly;
  // checkSweep last, as it needs the final rates.
  if (readPart(Part::command, raw, options, request.text) && readPart(Part::modelFile, raw, options, request.text) &&
      readPart(Part::model, raw, options, request.text) &&
      readPart(Part::sweep, raw, options, request.text) && checkSweep(options, request.text)) {
    // The solve is asked first because it may have replications as well: readSolve sets 10 for an
    // estimate, which would otherwise start plain replications.
    request.command = options.solve.question != SolveQuestion::none ? BatchCommand::runSolve
                      : options.replications > 0                   ? BatchCommand::runReplications
                                                                   : BatchCommand::runSweep;
  }
}
