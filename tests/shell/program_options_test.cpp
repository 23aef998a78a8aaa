// smo's command line: what starts the program, what prints and ends it, and
// the one-line refusals.
#include "shell/program_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/version.h"

namespace {

struct Outcome {
  bool start;
  int status;
  std::string out;
  std::string err;
};

Outcome read(std::vector<const char*> args) {
  args.insert(args.begin(), "smo");
  std::ostringstream out, err;
  Outcome outcome;
  ProgramOptions options;
  outcome.status = -1;
  outcome.start = readProgramOptions(static_cast<int>(args.size()), args.data(), out, err, outcome.status, options);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

TEST(ProgramOptions, NoArgumentsStartTheProgramSilently) {
  const Outcome outcome = read({});
  EXPECT_TRUE(outcome.start);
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
    for (std::size_t end; (end = outcome.out.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << outcome.out.substr(start, end - start);
    }
    const std::size_t examples = outcome.out.find("\nExamples:\n");
    ASSERT_NE(examples, std::string::npos);
    EXPECT_NE(outcome.out.find("  $ smo --model textbook\n", examples), std::string::npos);
  }
  const Outcome version = read({"--version"});
  EXPECT_FALSE(version.start);
  EXPECT_EQ(version.status, 0);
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
  const Row rows[] = {
      {{"--frobnicate"}, "smo: unknown option --frobnicate (smo --help lists the options)\n"},
      {{"-x", "--y"}, "smo: unknown options -x --y (smo --help lists the options)\n"},
      {{"laststat.rez"}, "smo: unexpected argument laststat.rez (smo --help lists the options)\n"},
      {{"a", "b"}, "smo: unexpected arguments a b (smo --help lists the options)\n"},
      {{"--version", "extra"}, "smo: unexpected argument extra (smo --help lists the options)\n"},
      {{"--help", "x.rez"}, "smo: unexpected argument x.rez (smo --help lists the options)\n"},
      {{"--model"}, "smo: --model needs a value: program or textbook (smo --help lists the options)\n"},
      {{"--model", "fifo"}, "smo: --model: \"fifo\" is not program or textbook (smo --help lists the options)\n"},
      {{"--model", "textbook", "--model", "program"},
       "smo: --model is given more than once (smo --help lists the options)\n"},
  };
  for (const Row& row : rows) {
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
    std::vector<const char*> args = row.args;
    args.insert(args.begin(), "smo");
    std::ostringstream out, err;
    int status = -1;
    ProgramOptions options;
    ASSERT_TRUE(readProgramOptions(static_cast<int>(args.size()), args.data(), out, err, status, options)) << err.str();
    EXPECT_EQ(options.model, row.model);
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

}  // namespace
