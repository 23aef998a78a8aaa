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
#include "platform/help_text.h"
#include "platform/version.h"
#include "textbook/variant_model.h"

namespace {

// Used in the usage line, the version line and each refusal, so the texts agree on the program's
// name.
constexpr const char* kName = "smo";

constexpr const char* kDescription =
    "smo simulates a single-server queueing system with refusals: three sources send requests at Erlang-3 "
    "intervals, one device serves them in a constant time, a buffer of four places holds the waiting ones, and "
    "a request that finds it full is refused (lost). It sweeps a range of device rates (service rates), shows "
    "every realization (one simulation run) live and draws six charts of the refusal probability P and the "
    "mean waiting time M against the device rate. It runs in a 640x480 window; its texts are Russian.";

constexpr const char* kNotes[] = {
    "smo needs a desktop session: DISPLAY (or WAYLAND_DISPLAY) must name a running display server. "
    "SDL_VIDEODRIVER chooses SDL's video driver. smo keeps its files in the folder it is started from. "
    "smo-batch runs the same sweep without a window.",
};

const HelpRow kKeyRows[] = {
    {"main menu", "Left/Right move the highlight, Enter chooses"},
    {"parameters", "Up/Down move, Enter edits the row, Esc goes back to the menu"},
    {"a field", "digits and the point (or a comma) type, Backspace erases, Enter, Up or Down store, Esc "
                "leaves without storing"},
    {"a sweep", "Enter starts its first realization and Esc stops it; after a realization any key goes on, "
                "and Esc, the N key (in any layout) or the Russian letter En stop the sweep"},
    {"the charts", "any key shows the next chart"},
    {"the window", "Alt+Enter or F11 toggles full screen"},
};

const HelpRow kFileRows[] = {
    {"laststat.rez", "results of the last sweep that was not stopped (binary)"},
    {"fileout.dat", "text log in CP866, six lines appended per realization; on a UTF-8 terminal: "
                    "iconv -f cp866 -t utf-8 fileout.dat"},
};

struct HelpExample {
  const char* what;
  const char* command;
};
const HelpExample kExamples[] = {
    {"The program as it always ran, on its own model.", "smo"},
    {"The sweeps on the textbook model of the same queue.", "smo --model textbook"},
};

// ---- The options: one row each, with its reader ------------------------------

struct GivenOptions;

// Every option of smo, in the order the help lists them, with its reader:
// false with what is wrong in `problem`.
struct OptionDef {
  const char* name;
  const char* valueName;  // the form of its value in the help
  const char* help;
  // Set both or neither: the value check and valuesText look only at the first for nullptr and
  // then use the second as well.
  const char* values[2];  // the values it takes; nullptr: any text
  // Called only for an option that was given, and after its value has passed the check against
  // `values`.
  bool (*read)(const std::string& value, const GivenOptions& given, ProgramOptions& options, std::string& problem);
};

// Any name but "textbook" selects the program's model, so this relies on readProgramOptions having
// refused other words beforehand.
bool readModel(const std::string& name, const GivenOptions&, ProgramOptions& options, std::string&) {
  options.model = name == "textbook" ? SweepModel::textbook : SweepModel::program;
  return true;
}
// Declared ahead because the table below takes its address, while its body needs the complete
// GivenOptions, whose arrays are sized by kOptionCount.
bool readModelFile(const std::string& path, const GivenOptions& given, ProgramOptions& options,
                   std::string& problem);

// These ids index kOptions and both arrays of GivenOptions, so their order must match the rows of
// the table. The order is also the order of reading: kModel has to come before kModelFile, because
// readModelFile looks at the model that readModel has already stored.
enum OptionId { kModel, kModelFile, kOptionCount };

const OptionDef kOptions[kOptionCount] = {
    {"--model", "program|textbook",
     "the model the sweeps run: program (the default: pending intervals are kept as drawn and dropped when "
     "the device goes idle) or textbook (the sources run on whatever the device does; every event happens at "
     "its own time)",
     {"program", "textbook"}, &readModel},
    {"--model-file", "FILE",
     "the textbook model of a model file (JSON) of three exponential or erlang sources of one shape, constant "
     "service, fifo or lifo, refusing: its rates are the parameters smo starts with (see the README)",
     {nullptr, nullptr}, &readModelFile},
};

// The texts given for the options of the table, and whether each was.
struct GivenOptions {
  // The parser writes into these strings through references bound in declareOptions, so the object
  // must stay in place until parsing is over.
  std::string value[kOptionCount];
  // Owned by the CLI::App, so they are valid only while it lives. An option's empty() tells
  // whether it was given at all, which an empty value string could not.
  CLI::Option* option[kOptionCount];
  bool help = false;
  bool version = false;
};

// A model file into the window program's textbook model: three exponential
// or Erlang sources of one shape, constant service, fifo or lifo, refusing
// the newcomer, at least one place. False with what does not fit in `what`.
bool readWindowModelFile(const std::string& path, ProgramOptions& options, std::string& what) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Streaming a buffer that yields no characters sets the fail bit, so an empty file is also
  // reported as one that cannot be read.
  if (!in || !(text << in.rdbuf())) {
    what = "cannot be read";
    return false;
  }
  VariantModel m;
  if (!readVariantModel(text.str(), m, what)) return false;
  // Checked before the loops below, which take sources 1 to 3 for granted.
  if (m.sourceCount != 3) {
    what = "the window program's model has three sources; the file has " + std::to_string(m.sourceCount) +
           " (smo-batch --model-file runs it)";
    return false;
  }
  // The first source sets the shape the other two must share, since the settings hold a single
  // shape for all three.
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
  // Each failed test overwrites the one before, so only the last misfit is reported: a file with
  // both an unfit service and a capacity of 0 is refused for its capacity.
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
  // The rate of one phase, not of whole requests: an Erlang interval of `shape` phases with mean m
  // has phase rate shape / m. Shape 3 with mean 0.03 gives 100; an exponential interval of one
  // phase gives plainly 1 / m.
  for (int k = 1; k <= 3; ++k) rate[k] = shape / m.interval[k].mean;
  const Extended device = 1 / m.service.mean;
  for (Extended r : {rate[1], rate[2], rate[3], device}) {
    // Written as a negated comparison so that a NaN is refused along with infinity and rates at or
    // above the limit; `r >= kStoredLimit` would let a NaN through.
    if (!(r < kStoredLimit)) {
      what = "a rate beyond the largest the parameters hold";
      return false;
    }
  }
  // The options are written only from here on, after the last check, so a refused file leaves them
  // as they were.
  options.fromModelFile = true;
  options.model = SweepModel::textbook;
  // Starts from the defaults so that settings the file does not determine still have a value; the
  // lines below replace shape, capacity and order.
  options.textbook = defaultTextbookSettings();
  options.textbook.shape = shape;
  options.textbook.capacity = m.capacity;
  options.textbook.order = m.discipline == Discipline::fifo ? QueueOrder::fifo : QueueOrder::lifo;
  // The file has one device rate, which goes in as both the fourth and the sixth argument with 1
  // between them, where runProgram's defaults have 20, 1 and 30.
  setModelParams(rate[1], rate[2], rate[3], device, 1, device, options.startParams);
  return true;
}

bool readModelFile(const std::string& path, const GivenOptions& given, ProgramOptions& options,
                   std::string& problem) {
  // Only an explicit --model program conflicts. The test for an absent option keeps a model that
  // was merely left at its default from being taken for a choice, so --model-file works alone as
  // well as beside --model textbook.
  if (!given.option[kModel]->empty() && options.model == SweepModel::program) {
    problem = "--model-file describes the textbook model, so --model program cannot go with it";
    return false;
  }
  std::string what;
  if (!readWindowModelFile(path, options, what)) {
    problem = "--model-file \"" + path + "\": " + what;
    return false;
  }
  return true;
}

// Every row of the table, and --help and --version as plain flags, so that
// a stray argument beside them is refused like any other.
void declareOptions(CLI::App& app, GivenOptions& given) {
  // Values are bound as plain strings, so the parser accepts any text here; readProgramOptions
  // checks it against the table afterwards.
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    given.option[i] = app.add_option(kOptions[i].name, given.value[i], kOptions[i].help);
  }
  // Called without a name, this removes CLI11's built-in help flag, which would end parsing by an
  // exception and also occupy -h and --help. The plain flag below then takes those names.
  app.set_help_flag();
  app.add_flag("-h,--help", given.help);
  app.add_flag("--version", given.version);
}

constexpr std::size_t kHelpColumn = 28;

std::string programHelp() {
  std::string help = std::string("Usage: ") + kName + " [OPTIONS]\n\n";
  appendWrapped(help, kDescription);
  help += "\n";
  std::vector<HelpRow> rows;
  // Built from the option table, so a new row there appears in the help without a change here.
  for (const OptionDef& def : kOptions) rows.push_back({std::string(def.name) + " " + def.valueName, def.help});
  rows.push_back({"-h, --help", "print this help and exit"});
  rows.push_back({"--version", "print the version and exit"});
  appendOptionGroup(help, "Options:", rows, kHelpColumn);
  appendOptionGroup(help, "Keys:", {std::begin(kKeyRows), std::end(kKeyRows)}, 14);
  help += "Notes:\n";
  for (const char* note : kNotes) {
    appendWrapped(help, note, 2);
    help += '\n';
  }
  appendOptionGroup(help, "Files:", {std::begin(kFileRows), std::end(kFileRows)},
                    16);
  help += "Examples:\n";
  for (const HelpExample& example : kExamples) {
    help += '\n';
    appendExample(help, example.what, example.command);
  }
  return help;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// One line in the words the program uses for every refusal.
std::string refusal(const std::string& what) {
  std::string line = std::string(kName) + ": " + what + " (" + kName + " --help lists the options)";
  // A message may carry line breaks, from a path or from the parser for instance; turning them
  // into spaces keeps the refusal on one line.
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

// The values an option takes, as "program or textbook".
std::string valuesText(const OptionDef& def) {
  return def.values[0] == nullptr ? std::string(def.valueName) : std::string(def.values[0]) + " or " + def.values[1];
}

// The option parser's complaint, said as the program's other refusals.
std::string parseProblem(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    for (const OptionDef& def : kOptions) {
      // The colon belongs to the match: without it "--model" would also claim messages about
      // "--model-file".
      if (what.rfind(std::string(def.name) + ":", 0) != 0) continue;
      // An option that takes one value reports a repeat as "At Most"; the other mismatches are
      // taken as a missing value.
      if (what.find("At Most") != std::string::npos) return std::string(def.name) + " is given more than once";
      return std::string(def.name) + " needs a value: " + valuesText(def);
    }
  }
  // A flag given a value: "Could not convert: --help = x".
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    const std::size_t name = what.find("--");
    const std::size_t equals = what.find(" = ");
    if (name != std::string::npos && equals != std::string::npos && equals > name) {
      // In the message quoted above, "--" stands at position 19 and " = " at 25, so the six
      // characters between them give "--help".
      return what.substr(name, equals - name) + " takes no value: give it alone";
    }
  }
  return what;
}

}  // namespace

// False means that the program should not start, for two different reasons told apart by
// exitStatus: 0 after help or version went to `out`, 2 after a refusal went to `err`. The order of
// the stages settles mixed command lines. Parse errors and stray words come before help, so "smo
// --help x" is refused, while option values come after it, so "smo --help --model x" prints the
// help.
bool readProgramOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err, int& exitStatus,
                        ProgramOptions& options) {
  options = ProgramOptions{};
  exitStatus = 0;
  CLI::App app{kDescription, kName};
  app.allow_extras(true);  // refused below, in the program's own words
  GivenOptions given;
  declareOptions(app, given);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    err << refusal(parseProblem(error)) << "\n";
    exitStatus = 2;
    return false;
  }

  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty()) {
    std::vector<std::string> unknown, arguments;
    // A lone "-" counts as an argument; longer words that begin with "-" count as options.
    for (const std::string& extra : extras) (extra.size() > 1 && extra[0] == '-' ? unknown : arguments).push_back(extra);
    // Unknown options take precedence and the stray arguments then go unmentioned, as such an
    // argument may only be the value meant for the unknown option: "-x foo" gives "unknown option
    // -x".
    err << refusal(!unknown.empty() ? (unknown.size() > 1 ? "unknown options " : "unknown option ") + joined(unknown)
                                    : (arguments.size() > 1 ? "unexpected arguments " : "unexpected argument ") + joined(arguments))
        << "\n";
    exitStatus = 2;
    return false;
  }
  if (given.help) {
    out << programHelp();
    return false;
  }
  if (given.version) {
    out << kName << " " << kSmoVersion << "\n";
    return false;
  }
  // Goes through the options in table order, not in the order typed, so --model is stored before
  // --model-file is read even when it comes last on the command line. The first problem ends the
  // run.
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (given.option[i]->empty()) continue;
    const OptionDef& def = kOptions[i];
    const std::string& value = given.value[i];
    std::string problem;
    if (def.values[0] != nullptr && value != def.values[0] && value != def.values[1]) {
      problem = std::string(def.name) + ": \"" + value + "\" is not " + valuesText(def);
    }
    // The short circuit matters: a value refused by the check above never reaches its reader, and
    // its message is kept.
    if (!problem.empty() || !def.read(value, given, options, problem)) {
      err << refusal(problem) << "\n";
      exitStatus = 2;
      return false;
    }
  }
  return true;
}

// Has to run before runProgram, which looks at startParamsGiven once, ahead of the first menu, to
// choose between startParams and the defaults.
void applyProgramOptions(const ProgramOptions& options, ProgramData& data) {
  data.sweepModel = options.model;
  // Gives --model textbook its settings when no file is named. With a model file the model is
  // textbook too, and the block below then replaces these defaults with the file's settings.
  if (options.model == SweepModel::textbook) data.textbook = defaultTextbookSettings();
  if (options.fromModelFile) {
    data.textbook = options.textbook;
    data.startParams = options.startParams;
    data.startParamsGiven = true;
  }
}
