// smo's command line, read with CLI11: the options, the help and version
// texts, and the one-line refusal of anything else.
#include "shell/program_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "params/model_params.h"
#include "platform/version.h"
#include "textbook/variant_model.h"

namespace {

constexpr const char* kName = "smo";

constexpr const char* kDescription =
    "smo simulates a single-server queueing system with refusals: three sources\n"
    "send requests at Erlang-3 intervals, one device serves them in a constant\n"
    "time, a buffer of four places holds the waiting ones, and a request that\n"
    "finds it full is refused. It sweeps a range of device rates, shows every\n"
    "realization live and draws six charts of the refusal probability P and the\n"
    "mean waiting time M against the device rate. It runs in a 640x480 window;\n"
    "its texts are Russian.\n";

constexpr const char* kFooter =
    "Keys: Left/Right and Enter in the main menu; Up/Down, Enter and Esc in the\n"
    "parameter list; digits, the point (or a comma) and Backspace in a field;\n"
    "Esc stops a sweep, and so does the N key (in any layout) or the Russian\n"
    "letter En at the question after a realization. Alt+Enter or F11 toggles\n"
    "full screen.\n"
    "\n"
    "Files, in the folder smo is started from:\n"
    "  laststat.rez   results of the last sweep that was not stopped (binary)\n"
    "  fileout.dat    text log in CP866, six lines appended per realization;\n"
    "                 on a UTF-8 terminal: iconv -f cp866 -t utf-8 fileout.dat\n"
    "\n"
    "smo needs a desktop session: DISPLAY (or WAYLAND_DISPLAY) must name a running\n"
    "display server. SDL_VIDEODRIVER chooses SDL's video driver.";

// ---- The options: one row each, with its reader ------------------------------

void readModel(const std::string& name, ProgramOptions& options) {
  options.model = name == "textbook" ? SweepModel::textbook : SweepModel::program;
}

// Every option of smo, in the order the help lists them.
struct OptionDef {
  const char* name;
  const char* valueName;  // the form of its value in the help
  const char* help;
  const char* values[2];  // the values it takes
  void (*read)(const std::string& value, ProgramOptions& options);
};

const OptionDef kOptions[] = {
    {"--model", "program|textbook",
     "the model the sweeps run: program (the default: pending intervals are kept\n"
     "as drawn and dropped when the device goes idle) or textbook (the sources run\n"
     "on whatever the device does; every event happens at its own time)",
     {"program", "textbook"}, &readModel},
};

// Every row of the table, its value read into `options`; then --help and
// --version.
void declareOptions(CLI::App& app, ProgramOptions& options) {
  for (const OptionDef& def : kOptions) {
    const auto read = def.read;
    app.add_option_function<std::string>(
           def.name, [read, &options](const std::string& value) { read(value, options); }, def.help)
        ->check(CLI::IsMember(std::vector<std::string>(std::begin(def.values), std::end(def.values))))
        ->option_text(def.valueName);
  }
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", std::string(kName) + " " + kSmoVersion, "print the version and exit");
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// One line in the words the program uses for every refusal.
std::string refusal(const std::string& what) {
  std::string line = std::string(kName) + ": " + what + " (" + kName + " --help lists the options)";
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

// A model file into the window program's textbook model: three exponential
// or Erlang sources of one shape, constant service, fifo or lifo, refusing
// the newcomer, at least one place. False with what does not fit in `what`.
bool readWindowModelFile(const std::string& path, ProgramOptions& options, std::string& what) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    what = "cannot be read";
    return false;
  }
  VariantModel m;
  if (!readVariantModel(text.str(), m, what)) return false;
  if (m.sourceCount != 3) {
    what = "the window program's model has three sources; the file has " + std::to_string(m.sourceCount) +
           " (smo-batch --model-file runs it)";
    return false;
  }
  const int shape = m.interval[1].phases;
  for (int k = 1; k <= 3; ++k) {
    const Distribution& d = m.interval[k];
    if ((d.kind != DistributionKind::exponential && d.kind != DistributionKind::erlang) || d.phases != shape) {
      what = "sources[" + std::to_string(k) +
             "]: the window program's sources have exponential or erlang intervals of one shape (smo-batch "
             "--model-file runs the file)";
      return false;
    }
  }
  const char* unfit = nullptr;
  if (m.service.kind != DistributionKind::constant) unfit = "service: the window program's device serves in a constant time";
  if (m.discipline != Discipline::fifo && m.discipline != Discipline::lifo) unfit = "discipline: the window program takes fifo or lifo";
  if (m.whenFull != WhenFull::refuse) unfit = "full: the window program refuses the newcomer";
  if (m.capacity < 1) unfit = "capacity: the window program's buffer has at least one place";
  if (unfit != nullptr) {
    what = std::string(unfit) + " (smo-batch --model-file runs the file)";
    return false;
  }
  Extended rate[4];
  for (int k = 1; k <= 3; ++k) rate[k] = shape / m.interval[k].mean;
  const Extended device = 1 / m.service.mean;
  for (Extended r : {rate[1], rate[2], rate[3], device}) {
    if (!(r < kStoredLimit)) {
      what = "a rate beyond the largest the parameters hold";
      return false;
    }
  }
  options.fromModelFile = true;
  options.model = SweepModel::textbook;
  options.textbook = defaultTextbookSettings();
  options.textbook.shape = shape;
  options.textbook.capacity = m.capacity;
  options.textbook.order = m.discipline == Discipline::fifo ? QueueOrder::fifo : QueueOrder::lifo;
  setModelParams(rate[1], rate[2], rate[3], device, 1, device, options.startParams);
  return true;
}

}  // namespace

bool readProgramOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err, int& exitStatus,
                        ProgramOptions& options) {
  options = ProgramOptions{};
  exitStatus = 0;
  CLI::App app{kDescription, kName};
  app.footer(kFooter);
  app.allow_extras(true);  // refused below, in the program's own words
  declareOptions(app, options);
  std::string modelFile;
  app.add_option("--model-file", modelFile,
                 "the textbook model of a model file (JSON) of three exponential or\n"
                 "erlang sources of one shape, constant service, fifo or lifo, refusing:\n"
                 "its rates are the parameters smo starts with (see the README)")
      ->option_text("FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return false;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << "\n";
    return false;
  } catch (const CLI::ParseError& error) {
    err << refusal(error.what()) << "\n";
    exitStatus = 2;
    return false;
  }

  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty()) {
    std::vector<std::string> unknown, arguments;
    for (const std::string& extra : extras) (extra.size() > 1 && extra[0] == '-' ? unknown : arguments).push_back(extra);
    err << refusal(!unknown.empty() ? (unknown.size() > 1 ? "unknown options " : "unknown option ") + joined(unknown)
                                    : (arguments.size() > 1 ? "unexpected arguments " : "unexpected argument ") + joined(arguments))
        << "\n";
    exitStatus = 2;
    return false;
  }
  if (!modelFile.empty() || app.count("--model-file") != 0) {
    if (app.count("--model") != 0 && options.model == SweepModel::program) {
      err << refusal("--model-file describes the textbook model, so --model program cannot go with it") << "\n";
      exitStatus = 2;
      return false;
    }
    std::string what;
    if (!readWindowModelFile(modelFile, options, what)) {
      err << refusal("--model-file \"" + modelFile + "\": " + what) << "\n";
      exitStatus = 2;
      return false;
    }
  }
  return true;
}

void applyProgramOptions(const ProgramOptions& options, ProgramData& data) {
  data.sweepModel = options.model;
  if (options.model == SweepModel::textbook) data.textbook = defaultTextbookSettings();
  if (options.fromModelFile) {
    data.textbook = options.textbook;
    data.startParams = options.startParams;
    data.startParamsGiven = true;
  }
}
