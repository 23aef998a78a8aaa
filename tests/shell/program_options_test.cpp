// smo's command line: what starts the program, what prints and ends it, and
// the one-line refusals.
#include "shell/program_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/version.h"
#include "support/scratch_directory.h"

namespace {

// Builds argument lists by hand, hands them to readProgramOptions and checks all that comes back:
// the start flag, the exit status, both text streams and the options. Cases that need no options
// go through read, which packs the rest into an Outcome; the others call the function directly and
// pass the options on to applyProgramOptions, which fills a zeroed ProgramData. The model file
// cases also need a working directory of their own, where variant.json is written before the
// parser is told to open it.
struct Outcome {
  bool start;
  int status;
  std::string out;
  std::string err;
};

// Takes the list by value because the program name is put in front of it; callers give just what a
// user would type after smo.
Outcome read(std::vector<const char*> args) {
  args.insert(args.begin(), "smo");
  std::ostringstream out, err;
  Outcome outcome;
  ProgramOptions options;
  // No test expects -1, so a path that forgets to set the status shows up as a failure.
  outcome.status = -1;
  // Unlike main's argv, this array has no null pointer after its last element, so the reader must
  // go by the count alone.
  outcome.start = readProgramOptions(static_cast<int>(args.size()), args.data(), out, err, outcome.status, options);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

TEST(ProgramOptions, NoArgumentsStartTheProgramSilently) {
  const Outcome outcome = read({});
  EXPECT_TRUE(outcome.start);
  // The status must be written even when the program is to start: read set it to -1 beforehand.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

TEST(ProgramOptions, HelpAndVersionPrintAndEndWithZero) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const Outcome outcome = read({flag});
    EXPECT_FALSE(outcome.start);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // What help2man makes the manual page from: a usage line and the options.
    EXPECT_NE(outcome.out.find("Usage: smo"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("--version"), std::string::npos);
    EXPECT_NE(outcome.out.find("laststat.rez"), std::string::npos);
    std::size_t start = 0;
    // Each pass measures one line from start up to, but not including, its line feed: a feed at
    // offset 80 with start 0 gives 80 and passes, one at 81 fails. Text after the last line feed
    // is not measured.
    for (std::size_t end; (end = outcome.out.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << outcome.out.substr(start, end - start);
    }
    // The line feeds on both sides make the heading a line by itself. The position is asserted
    // because the search below starts from it, so that the example must stand under the heading
    // and not merely somewhere in the text.
    const std::size_t examples = outcome.out.find("\nExamples:\n");
    ASSERT_NE(examples, std::string::npos);
    EXPECT_NE(outcome.out.find("  $ smo --model textbook\n", examples), std::string::npos);
  }
  const Outcome version = read({"--version"});
  EXPECT_FALSE(version.start);
  EXPECT_EQ(version.status, 0);
  // Compared whole, so nothing may be printed beside the name and the version.
  EXPECT_EQ(version.out, std::string("smo ") + kSmoVersion + "\n");
  EXPECT_EQ(version.err, "");
}

// Anything else is refused in one line on stderr with status 2, before the
// program would open its window.
TEST(ProgramOptions, EverythingElseIsRefusedInOneLine) {
  struct Row {
    std::vector<const char*> args;
    const char* line;
  };
  // Several offenders of one kind share one message, in the order given and with the noun in the
  // plural. A stray argument wins over --help and --version: those rows print nothing on the
  // output stream and end with 2, not 0.
  const Row rows[] = {
      {{"--frobnicate"}, "smo: unknown option --frobnicate (smo --help lists the options)\n"},
      {{"-x", "--y"}, "smo: unknown options -x --y (smo --help lists the options)\n"},
      {{"laststat.rez"}, "smo: unexpected argument laststat.rez (smo --help lists the options)\n"},
      {{"a", "b"}, "smo: unexpected arguments a b (smo --help lists the options)\n"},
      {{"--version", "extra"}, "smo: unexpected argument extra (smo --help lists the options)\n"},
      {{"--help", "x.rez"}, "smo: unexpected argument x.rez (smo --help lists the options)\n"},
      {{"--model"}, "smo: --model needs a value: program or textbook (smo --help lists the options)\n"},
      {{"--version=x"}, "smo: --version takes no value: give it alone (smo --help lists the options)\n"},
      {{"--model", "fifo"}, "smo: --model: \"fifo\" is not program or textbook (smo --help lists the options)\n"},
      {{"--model", "textbook", "--model", "program"},
       "smo: --model is given more than once (smo --help lists the options)\n"},
  };
  for (const Row& row : rows) {
    // Names the row by its first argument, so each row needs at least one.
    SCOPED_TRACE(row.args.front());
    const Outcome outcome = read(row.args);
    EXPECT_FALSE(outcome.start);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, row.line);
  }
}

// --model chooses the model of every sweep; the textbook one comes with its
// defaults. No --model leaves the program's own.
TEST(ProgramOptions, ModelChoosesTheSweepsModel) {
  const struct {
    std::vector<const char*> args;
    SweepModel model;
  } rows[] = {{{}, SweepModel::program},
              {{"--model", "program"}, SweepModel::program},
              {{"--model", "textbook"}, SweepModel::textbook},
              {{"--model=textbook"}, SweepModel::textbook}};
  for (const auto& row : rows) {
    // A copy, since rows is const and the program name has to go in front. The call is made here
    // and not through read because an Outcome does not carry the options.
    std::vector<const char*> args = row.args;
    args.insert(args.begin(), "smo");
    std::ostringstream out, err;
    int status = -1;
    ProgramOptions options;
    ASSERT_TRUE(readProgramOptions(static_cast<int>(args.size()), args.data(), out, err, status, options)) << err.str();
    EXPECT_EQ(options.model, row.model);
    // Starts from zeros, so the zeros expected below for the program model show that
    // applyProgramOptions leaves the textbook settings alone unless that model is chosen.
    ProgramData data{};
    applyProgramOptions(options, data);
    EXPECT_EQ(data.sweepModel, row.model);
    EXPECT_EQ(data.textbook.shape, row.model == SweepModel::textbook ? 3 : 0);
    EXPECT_EQ(data.textbook.capacity, row.model == SweepModel::textbook ? 4 : 0);
  }
  const Outcome bad = read({"--model", "book"});
  EXPECT_FALSE(bad.start);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--model"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.back(), '\n');
  EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1);  // one line
}

// --model-file: a file of three Erlang sources of one shape, constant
// service, fifo or lifo and refusing becomes the textbook model's settings
// and the parameters smo starts with (phase rate = phases / mean interval,
// the device rate as the whole range); anything the window's model cannot
// run is refused in one line naming the field.
TEST(ProgramOptions, AModelFileOfThreeSourcesSetsTheTextbookModel) {
  ScratchDirectory dir;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the parser opens it. Opening it again truncates it, so nothing of the previous
  // text remains.
  const auto write = [](const char* text) { std::ofstream("variant.json") << text; };
  write(R"({"sources": [{"distribution": "erlang", "phases": 2, "mean": 0.02},
                         {"distribution": "erlang", "phases": 2, "rate": 40},
                         {"distribution": "erlang", "phases": 2, "mean": 0.1}],
            "service": {"distribution": "constant", "rate": 25}, "capacity": 6, "discipline": "fifo"})");
  std::vector<const char*> args = {"smo", "--model-file", "variant.json"};
  std::ostringstream out, err;
  int status = -1;
  ProgramOptions options;
  ASSERT_TRUE(readProgramOptions(static_cast<int>(args.size()), args.data(), out, err, status, options)) << err.str();
  ProgramData data{};
  applyProgramOptions(options, data);
  EXPECT_EQ(data.sweepModel, SweepModel::textbook);
  EXPECT_EQ(data.textbook.shape, 2);
  EXPECT_EQ(data.textbook.capacity, 6);
  EXPECT_EQ(data.textbook.order, QueueOrder::fifo);
  EXPECT_TRUE(data.startParamsGiven);
  // Source 1 has 2 phases and a mean of 0.02, so 2 / 0.02 = 100; source 2 gives a rate instead of
  // a mean, so 2 * 40 = 80; source 3 gives 2 / 0.1 = 20. The expected numbers pass through Real
  // too, so both sides are rounded alike.
  EXPECT_EQ(data.startParams.sourceRate[1].value(), Real(100.0L).value());
  EXPECT_EQ(data.startParams.sourceRate[2].value(), Real(80.0L).value());
  EXPECT_EQ(data.startParams.sourceRate[3].value(), Real(20.0L).value());
  // The file has a single service rate, 25, which becomes both ends of the range.
  EXPECT_EQ(data.startParams.rateFrom.value(), Real(25.0L).value());
  EXPECT_EQ(data.startParams.rateTo.value(), Real(25.0L).value());

  // named is a fragment that the refusal must contain, not the whole line. Sources are counted
  // from 1 in the messages: in the row with phases 2, 3, 2 the odd one out is reported as
  // sources[2].
  struct Row {
    const char* text;
    const char* named;
  } rows[] = {
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 2}})",
       "has three sources; the file has 1"},
      {R"({"sources": [{"distribution": "erlang", "phases": 2, "rate": 1}, {"distribution": "erlang", "phases": 3, "rate": 1},
                       {"distribution": "erlang", "phases": 2, "rate": 1}], "service": {"distribution": "constant", "rate": 2}})",
       "sources[2]: the window program's sources have exponential or erlang intervals of one shape"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}, {"distribution": "exponential", "rate": 1},
                       {"distribution": "exponential", "rate": 1}], "service": {"distribution": "exponential", "rate": 2}})",
       "service: the window program's device serves in a constant time"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}, {"distribution": "exponential", "rate": 1},
                       {"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 2},
           "full": "displace-newest"})",
       "full: the window program refuses the newcomer"},
      {R"({"sources": 3})", "sources: must be a list of 1 to 16"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    write(row.text);
    const Outcome outcome = read({"--model-file", "variant.json"});
    EXPECT_FALSE(outcome.start);
    EXPECT_EQ(outcome.status, 2);
    // Position 0 means that the line begins with this prefix, file name included.
    EXPECT_EQ(outcome.err.find("smo: --model-file \"variant.json\": "), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(row.named), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1);  // one line
  }
  // variant.json still holds the last row's text, which is refused by itself; the clash between
  // the two options has to be reported all the same.
  const Outcome mixed = read({"--model", "program", "--model-file", "variant.json"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("--model program cannot go with it"), std::string::npos) << mixed.err;
}

}  // namespace
