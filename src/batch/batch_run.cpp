// smo-batch: the program's rate sweep without a window. The sweep is the
// program's own (runRateSweep on the program-level data, so the same
// realizations, the same statistics carried from one realization to the
// next, the same files); what differs is the backend behind it, which draws
// nothing, answers every prompt with Enter ("go on") and takes its time of
// day from --clock when given. Two hooks watch the sweep from outside: the
// realization watch (an event cap and a progress call every 2^16 events)
// and the sweep observer (the state after each realization), so the batch
// sees what the table does not keep without running a loop of its own.
#include "batch/batch_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "params/model_params.h"
#include "platform/backend.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "platform/number_text.h"
#include "results/result_charts.h"
#include "results/results_file.h"
#include "shell/program.h"
#include "shell/rate_sweep.h"
#include "shell/sweep_check.h"
#include "sim/realization.h"

namespace {

constexpr const char* kName = "smo-batch";
constexpr const char* kCsvName = "results.csv";
constexpr const char* kChartNames[7] = {"", "chart-P1.png", "chart-P2.png", "chart-P3.png",
                                        "chart-M1.png", "chart-M2.png", "chart-M3.png"};
// The files a sweep writes besides the charts; an existing one must be writable.
constexpr const char* kSweepFiles[3] = {"laststat.rez", "fileout.dat", kCsvName};

// 2^127 − 2^86: from this magnitude on, storing rounds beyond the largest
// stored real, (2 − 2^-39) × 2^126, and would end the program with code 205.
constexpr Extended kStoredLimit = 0x1p127L - 0x1p86L;

std::string problemLine(std::string_view what) { return std::string(kName) + ": " + std::string(what); }

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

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
    "results file); 1 results.csv or a chart could not be written.";

}  // namespace

void parseBatchOptions(int argc, const char* const* argv, BatchRequest& request) {
  request = BatchRequest{};
  request.command = BatchCommand::refuse;

  CLI::App app{kDescription, kName};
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
  request.command = BatchCommand::runSweep;
}

// ---- The CSV --------------------------------------------------------------------

std::string storedRealText(Real value) {
  const double v = value.value();
  if (v == 0) return "0";
  std::string text;
  for (int digits = 1; digits <= 17; ++digits) {
    // The value rounded to `digits` significant digits, as d.ddde±x.
    char sci[48];
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, std::fabs(v));
    std::string mantissa;
    const char* p = sci;
    for (; *p != 'e'; ++p) {
      if (*p != '.') mantissa += *p;
    }
    const int exponent = std::atoi(p + 1);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    const int n = static_cast<int>(mantissa.size());

    text = v < 0 ? "-" : "";
    if (exponent >= -6 && exponent < 21) {
      // Plain decimals, as a spreadsheet shows them.
      if (exponent < 0) {
        text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
      } else if (exponent + 1 >= n) {
        text += mantissa + std::string(static_cast<std::size_t>(exponent + 1 - n), '0');
      } else {
        text += mantissa.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                mantissa.substr(static_cast<std::size_t>(exponent + 1));
      }
    } else {
      text += mantissa.substr(0, 1);
      if (n > 1) text += "." + mantissa.substr(1);
      text += "e" + std::to_string(exponent);
    }
    int errorPosition = 0;
    const Real back = parseReal(text, errorPosition);
    if (errorPosition == 0 && back.value() == v) break;
  }
  return text;
}

void formatResultsCsv(const ResultsTable& table, const BatchSteps& steps, std::string& csv) {
  csv =
      "rate,P1,P2,P3,M1,M2,M3,relErrP1,relErrP2,relErrP3,relErrM1,relErrM2,relErrM3,"
      "arrivals1,arrivals2,arrivals3,refusals1,refusals2,refusals3,events,modelTime,end\n";
  const int count = std::clamp<int>(table.count, 0, maxSteps);
  for (int i = 1; i <= count; ++i) {
    csv += storedRealText(table.rate[i]);
    for (int k = 1; k <= 3; ++k) csv += "," + storedRealText(table.P[i][k]);
    for (int k = 1; k <= 3; ++k) csv += "," + storedRealText(table.M[i][k]);
    if (steps.recorded) {
      const BatchStep& s = steps.step[i];
      for (int k = 1; k <= 3; ++k) csv += "," + storedRealText(s.relErrP[k]);
      for (int k = 1; k <= 3; ++k) csv += "," + storedRealText(s.relErrM[k]);
      for (int k = 1; k <= 3; ++k) csv += "," + std::to_string(s.arrivals[k]);
      for (int k = 1; k <= 3; ++k) csv += "," + std::to_string(s.refusals[k]);
      csv += "," + std::to_string(s.events);
      csv += "," + storedRealText(s.modelTime);
      csv += s.capped ? ",capped" : ",converged";
    } else {
      csv += ",,,,,,,,,,,,,,,";  // the 15 columns a results file does not hold
    }
    csv += '\n';
  }
}

// ---- Running ---------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// The headless backend of a batch run: every prompt answered with Enter, and
// the time of day fixed by --clock or read from the system clock.
class BatchBackend : public HeadlessBackend {
 public:
  explicit BatchBackend(const BatchOptions& options) : fixed_(options.clockFixed) {
    setTimeOfDay(options.clock);
    setDefaultKey(kKeyEnter);
  }
  TimeOfDay timeOfDay() override {
    if (fixed_) return HeadlessBackend::timeOfDay();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return {static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
            static_cast<std::uint16_t>(std::min(local.tm_sec, 59)),  // a leap second counts as 59
            static_cast<std::uint16_t>(now.tv_nsec / 10000000)};
  }

 private:
  bool fixed_;
};

// Installs the batch backend for one run and puts back, at the end, what the
// run changed of the process: the backend, the drawing switch, the hooks and
// the working folder.
class BatchSession {
 public:
  explicit BatchSession(const BatchOptions& options)
      : backend_(options),
        previousBackend_(setBackend(&backend_)),
        previousDiscard_(screen().discardDrawing),
        startFolder_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~BatchSession() {
    realizationWatch = RealizationWatch{};
    sweepObserver = SweepObserver{};
    screen().discardDrawing = previousDiscard_;
    setBackend(previousBackend_);
    if (startFolder_ >= 0) {
      if (::fchdir(startFolder_) != 0) std::perror(kName);
      ::close(startFolder_);
    }
  }
  BatchSession(const BatchSession&) = delete;
  BatchSession& operator=(const BatchSession&) = delete;

 private:
  BatchBackend backend_;
  Backend* previousBackend_;
  bool previousDiscard_;
  int startFolder_;
};

// The output folder, made when missing (its parent must exist), and entered;
// an existing file the run would replace or append to must be writable.
bool enterOutFolder(const std::string& folder, const char* const* names, int nameCount, std::string& problem) {
  const std::string what = "--out " + inQuotes(folder);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT || ::mkdir(folder.c_str(), 0777) != 0) {
      problem = problemLine(what + ": " + std::strerror(errno));
      return false;
    }
  } else if (!S_ISDIR(info.st_mode)) {
    problem = problemLine(what + " is not a folder");
    return false;
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    problem = problemLine(what + " cannot be written: " + std::strerror(errno));
    return false;
  }
  if (::chdir(folder.c_str()) != 0) {
    problem = problemLine(what + ": " + std::strerror(errno));
    return false;
  }
  for (int i = 0; i < nameCount; ++i) {
    if (::access(names[i], F_OK) == 0 && ::access(names[i], W_OK) != 0) {
      problem = problemLine(what + ": " + names[i] + " cannot be written: " + std::strerror(errno));
      return false;
    }
  }
  return true;
}

bool writeCsvFile(const std::string& csv, std::string& problem) {
  std::FILE* file = std::fopen(kCsvName, "wb");
  bool ok = file != nullptr && std::fwrite(csv.data(), 1, csv.size(), file) == csv.size();
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) problem = problemLine(std::string("could not write ") + kCsvName + ": " + std::strerror(errno));
  return ok;
}

// The six result charts, drawn by the results view's own code into the
// framebuffer, each saved as a PNG.
bool writeChartFiles(const ResultsTable& table, std::string& problem) {
  screen().discardDrawing = false;
  for (int chart = 1; chart <= 6; ++chart) {
    drawResultChart(chart, table);  // its closing key is answered by the backend
    if (!writePng(screen(), kChartNames[chart])) {
      problem = problemLine(std::string("could not write ") + kChartNames[chart]);
      return false;
    }
  }
  return true;
}

bool exportResults(const ResultsTable& table, const BatchSteps& steps, std::string& problem) {
  std::string csv;
  formatResultsCsv(table, steps, csv);
  return writeCsvFile(csv, problem) && writeChartFiles(table, problem);
}

// What the batch keeps while the sweep runs: the per-step extras and the
// progress shown on stderr.
struct SweepProgress {
  bool live;                  // stderr is a terminal: a live bar during each realization
  int realizations;           // of the whole sweep
  std::uint64_t maxEvents;
  Clock::time_point stepStart;
  Clock::time_point lastBar;
  bool barShown;
  int capped;
  BatchSteps steps;
};

void clearBar(SweepProgress& progress) {
  if (!progress.barShown) return;
  std::fputs("\r\033[K", stderr);
  progress.barShown = false;
}

// Every 2^16 events of a realization, at most ten times a second: the events
// so far, the worst of the six precision measures (the one the stopping rule
// waits for) and a bar of the estimated way to the rule. A measure falls
// about as 1 / sqrt(events), so a realization whose worst measure is w has
// run about (0.1 / w)² of the events it needs; with a cap, the bar shows the
// share of the cap when that is further. Runs inside the event loop, so it
// allocates nothing.
void showLiveBar(std::uint64_t events, const SimState& state, void* context) {
  SweepProgress& progress = *static_cast<SweepProgress*>(context);
  if (!progress.live) return;
  const Clock::time_point now = Clock::now();
  if (progress.barShown && now - progress.lastBar < std::chrono::milliseconds(100)) return;
  progress.lastBar = now;
  double worst = 0;
  const char* worstName = "P";
  int worstSource = 1;
  for (int k = 1; k <= 3; ++k) {
    for (const bool p : {true, false}) {
      const double measure = p ? state.relErrP[k].value() : state.relErrM[k].value();
      if (measure > worst) {
        worst = measure;
        worstName = p ? "P" : "M";
        worstSource = k;
      }
    }
  }
  double done = worst > 0 ? std::min(1.0, (0.1 / worst) * (0.1 / worst)) : 1.0;
  if (progress.maxEvents != 0) done = std::max(done, static_cast<double>(events) / progress.maxEvents);
  char bar[21];
  const int filled = static_cast<int>(done * 20);
  for (int i = 0; i < 20; ++i) bar[i] = i < filled ? '#' : '.';
  bar[20] = '\0';
  std::fprintf(stderr, "\r\033[Krate %-8.8g [%s] %llu events  worst relErr%s%d %.3g", state.deviceRate.value(), bar,
               static_cast<unsigned long long>(events), worstName, worstSource, worst);
  progress.barShown = true;
}

// After each realization: what it ended with, and its line on stderr.
void recordStep(int step, void* context) {
  SweepProgress& progress = *static_cast<SweepProgress*>(context);
  const SimState& state = program.simState;
  BatchStep& s = progress.steps.step[step];
  for (int k = 1; k <= 3; ++k) {
    s.relErrP[k] = state.relErrP[k];
    s.relErrM[k] = state.relErrM[k];
    s.arrivals[k] = state.arrivals[k];
    s.refusals[k] = state.refusals[k];
  }
  s.events = realizationWatch.events;
  s.modelTime = state.modelTime;
  s.capped = realizationWatch.capped;
  progress.capped += s.capped;

  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - progress.stepStart).count();
  progress.stepStart = now;
  clearBar(progress);
  std::fprintf(stderr,
               "step %d/%d  rate %s  %llu events  relErrP %.4g %.4g %.4g  relErrM %.4g %.4g %.4g  "
               "%.3g events/s%s\n",
               step, progress.realizations, storedRealText(program.resultsTable.rate[step]).c_str(),
               static_cast<unsigned long long>(s.events), s.relErrP[1].value(), s.relErrP[2].value(),
               s.relErrP[3].value(), s.relErrM[1].value(), s.relErrM[2].value(), s.relErrM[3].value(),
               seconds > 0 ? s.events / seconds : 0.0, s.capped ? "  capped" : "");
}

int runSweep(const BatchOptions& options) {
  std::string problem;
  BatchSession session(options);
  if (!enterOutFolder(options.outDir, kSweepFiles, 3, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }

  // The program-level data as the program starts: zero-filled, the display
  // opened, the parameters set; then menu item 2.
  ProgramData& data = program;
  data = ProgramData{};
  data.graphDriver = 0;
  InitGraph(data.graphDriver, data.graphMode, "");
  setModelParams(options.sourceRate[1], options.sourceRate[2], options.sourceRate[3], options.rateFrom,
                 options.rateStep, options.rateTo, data.modelParams);

  SweepPlan plan;
  planRateSweep(data.modelParams, plan);
  SweepProgress progress{};
  progress.live = ::isatty(STDERR_FILENO) == 1;
  progress.realizations = plan.realizations;
  progress.maxEvents = options.maxEvents;
  progress.stepStart = Clock::now();
  progress.steps.recorded = true;
  realizationWatch = RealizationWatch{options.maxEvents, &showLiveBar, &progress, 0, false};
  sweepObserver = SweepObserver{&recordStep, &progress};
  screen().discardDrawing = true;

  runRateSweep();

  clearBar(progress);  // the session puts the hooks back when it ends
  if (data.abortFlag) {
    // Nothing answers "stop" here, so this would be a sweep that did not run.
    std::fprintf(stderr, "%s\n", problemLine("the sweep was stopped; nothing was saved").c_str());
    return kBatchRefused;
  }
  if (!exportResults(data.resultsTable, progress.steps, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  CloseGraph();
  std::fprintf(stderr, "%d realizations (%d capped); laststat.rez, fileout.dat, %s and the charts are in %s\n",
               static_cast<int>(data.resultsTable.count), progress.capped, kCsvName, options.outDir.c_str());
  return 0;
}

// Says why a saved results file cannot be shown, as the results view checks it.
std::string loadProblemLine(const std::string& path, LoadProblem problem) {
  switch (problem) {
    case LoadProblem::none:
      return {};
    case LoadProblem::missing:
      return problemLine("--show " + inQuotes(path) + ": no such file (no sweep saved there)");
    case LoadProblem::tooShort:
      return problemLine("--show " + inQuotes(path) + " is damaged: shorter than one record (" +
                         std::to_string(kResultsRecordSize) + " bytes)");
    case LoadProblem::countRange:
      return problemLine("--show " + inQuotes(path) + " is damaged: its count of steps lies outside 0..20");
  }
  return {};
}

int showResults(const BatchOptions& options) {
  // Everything is checked and read before anything is written. A file that
  // cannot be opened is reported here, not by the load's fatal error report.
  const std::string& path = options.showFile;
  ResultsTable table{};
  struct stat info {};
  LoadProblem loaded = LoadProblem::missing;
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      std::fprintf(stderr, "%s\n", problemLine("--show " + inQuotes(path) + " is not a file").c_str());
      return kBatchRefused;
    }
    if (::access(path.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "%s\n", problemLine("--show " + inQuotes(path) + ": " + std::strerror(errno)).c_str());
      return kBatchRefused;
    }
    loaded = loadResultsFrom(path.c_str(), table);
  }
  if (loaded != LoadProblem::none) {
    std::fprintf(stderr, "%s\n", loadProblemLine(path, loaded).c_str());
    return kBatchRefused;
  }

  std::string problem;
  BatchSession session(options);
  const char* const names[7] = {kCsvName,        kChartNames[1], kChartNames[2], kChartNames[3],
                                kChartNames[4], kChartNames[5], kChartNames[6]};
  if (!enterOutFolder(options.outDir, names, 7, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchRefused;
  }
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  InitGraph(driver, mode, "");
  BatchSteps none{};
  if (!exportResults(table, none, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kBatchWriteFailed;
  }
  CloseGraph();
  std::fprintf(stderr, "%d steps from %s; %s and the charts are in %s\n", static_cast<int>(table.count),
               path.c_str(), kCsvName, options.outDir.c_str());
  return 0;
}

}  // namespace

int runBatch(int argc, const char* const* argv) {
  BatchRequest request;
  parseBatchOptions(argc, argv, request);
  switch (request.command) {
    case BatchCommand::printHelp:
      std::fputs(request.text.c_str(), stdout);
      return 0;
    case BatchCommand::refuse:
      std::fprintf(stderr, "%s\n", request.text.c_str());
      return kBatchRefused;
    case BatchCommand::runSweep:
      return runSweep(request.options);
    case BatchCommand::showResults:
      return showResults(request.options);
  }
  return kBatchRefused;
}
