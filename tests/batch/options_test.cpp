// smo-batch's options: read into the record as the field editor reads
// numbers and the parameters store them, and every bad argument refused in
// one line with status 2 and nothing written.
#include "batch/options.h"

#include "batch/batch_fixture.h"
#include "platform/version.h"

namespace {

using namespace batch_test;

// The values checked here are those the refusal table further down leans on: it often changes one
// option and leaves the others at 100,101,92 and 20 to 30 by 1.
TEST(BatchOptionsTest, DefaultsAreTheProgramsAndNumbersAreStoredAsTyped) {
  const BatchRequest defaults = parsed({});
  // ASSERT rather than EXPECT: after a refusal the checks of the options below would mean nothing,
  // and text then holds the refusal's line, which says why.
  ASSERT_EQ(defaults.command, BatchCommand::runSweep) << defaults.text;
  // The three sources are numbered from 1, so entry 0 of the array is not looked at.
  EXPECT_EQ(defaults.options.params.sourceRate[1].value(), 100);
  EXPECT_EQ(defaults.options.params.sourceRate[2].value(), 101);
  EXPECT_EQ(defaults.options.params.sourceRate[3].value(), 92);
  EXPECT_EQ(defaults.options.params.rateFrom.value(), 20);
  EXPECT_EQ(defaults.options.params.rateTo.value(), 30);
  EXPECT_EQ(defaults.options.params.rateStep.value(), 1);
  EXPECT_FALSE(defaults.options.clockFixed) << "the system clock, as the program reads it";
  EXPECT_EQ(defaults.options.maxEvents, kDefaultMaxEvents) << "a batch run always ends";
  EXPECT_EQ(defaults.options.outDir, ".");

  // The field editor's syntax (a bare point, an exponent, a leading blank)
  // and its rounding to the stored precision.
  const BatchRequest given = parsed({"--sources", "1.5,2E1,.5", "--from", " 0.7", "--to", "7e-1", "--step", "0.04",
                                     "--clock", "1:02:03.04", "--max-events", "1000", "--out", "there"});
  // 1.5, 20 and 0.5 are exact in binary and can be compared with plain literals; 0.7 and 0.04 are
  // not, so their expected values go through Real as well.
  ASSERT_EQ(given.command, BatchCommand::runSweep) << given.text;
  const BatchOptions& o = given.options;
  EXPECT_EQ(o.params.sourceRate[1].value(), 1.5);
  EXPECT_EQ(o.params.sourceRate[2].value(), 20);
  EXPECT_EQ(o.params.sourceRate[3].value(), 0.5);
  // The expected value is rounded to the stored precision the same way as the typed one. Comparing
  // with the double 0.7 would fail, as the next check demands.
  EXPECT_EQ(o.params.rateFrom.value(), Real(0.7L).value());
  EXPECT_NE(o.params.rateFrom.value(), 0.7) << "0.7 held with 40 bits, not as a double";
  // " 0.7" and "7e-1" must end as the same stored number: neither the blank nor the exponent may
  // change the rounding.
  EXPECT_EQ(o.params.rateTo.value(), o.params.rateFrom.value());
  EXPECT_EQ(o.params.rateStep.value(), Real(0.04L).value());
  EXPECT_TRUE(o.clockFixed);
  // The hour may be typed with one digit, and the part after the point is a count of hundredths,
  // so .04 is 4.
  EXPECT_EQ(o.clock.hours, 1);
  EXPECT_EQ(o.clock.minutes, 2);
  EXPECT_EQ(o.clock.seconds, 3);
  EXPECT_EQ(o.clock.hundredths, 4);
  EXPECT_EQ(o.maxEvents, 1000u);
  EXPECT_EQ(o.outDir, "there");

  // An explicit 0 is kept as 0 and not replaced by kDefaultMaxEvents, which stands for the option
  // being left out.
  EXPECT_EQ(parsed({"--max-events", "0"}).options.maxEvents, 0u) << "no cap";
  // Large but storable: the sweep's next rate, 1.5e38 + 1, still fits.
  EXPECT_EQ(parsed({"--from", "1.5e38", "--to", "1.5e38"}).command, BatchCommand::runSweep);

  const BatchRequest show = parsed({"--show", "saved/laststat.rez"});
  EXPECT_EQ(show.command, BatchCommand::showResults);
  EXPECT_EQ(show.options.showFile, "saved/laststat.rez");

  const BatchRequest help = parsed({"--help"});
  ASSERT_EQ(help.command, BatchCommand::printHelp);
  // The number is taken from the constant, so changing the default cap without the help following
  // it fails here.
  const std::string cap = std::to_string(kDefaultMaxEvents);
  for (const std::string& word :
       {std::string("Usage: smo-batch"), std::string("--sources"), std::string("--max-events"), std::string("--show"),
        std::string("results.csv"), std::string("run.json"), "default cap, " + cap, "(default: " + cap + ")",
        std::string("Exit status"), std::string("  2         refused"), std::string("130, 143")}) {
    EXPECT_NE(help.text.find(word), std::string::npos) << word;
  }

  const BatchRequest version = parsed({"--version"});
  ASSERT_EQ(version.command, BatchCommand::printVersion);
  // This text carries its own line end, unlike a refusal's text, to which the run adds one.
  EXPECT_EQ(version.text, std::string("smo-batch ") + kSmoVersion + "\n");
}

// The help fits 80 columns, lists the options in groups, and ends with
// examples that the parser takes.
TEST(BatchOptionsHelp, FitsEightyColumnsInGroupsAndEndsWithExamplesThatRun) {
  const std::string help = parsed({"--help"}).text;
  // The widths below are sizes in bytes, so a character outside ASCII in the help would count as
  // more than one column.
  const std::vector<std::string> lines = split(help, '\n');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 80u) << "line " << i + 1 << ": " << lines[i];
  }
  // Each search starts just past the start of the heading found before, so a heading that is
  // present but out of order is reported as missing.
  std::size_t at = 0;
  for (const char* heading : {"Options:", "The sweep:", "The textbook model (with --model textbook):",
                              "Model files:", "Replications:", "Output:", "Studies (with --study FILE",
                              "Other:", "Notes:", "Exit status:", "Files:", "Examples:"}) {
    // The newline in front ties the heading to the start of a line; the same word inside a
    // sentence does not count.
    const std::size_t found = help.find(std::string("\n") + heading, at);
    ASSERT_NE(found, std::string::npos) << heading << " missing, or not in its place";
    at = found + 1;
  }
  // Each option under its group, with its help beside it.
  for (const char* row : {"\n  --from R                  device rate", "\n  --order lifo|fifo         which waiting",
                          "\n  --replications N          independent", "\n  --report                  write"}) {
    EXPECT_NE(help.find(row), std::string::npos) << row;
  }
  // Counted so that the loop cannot pass by matching nothing, as it would if the prefix of the
  // examples changed.
  int examples = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Searching backwards from position 0 can match only at position 0, so this asks whether the
    // line starts with the prefix.
    if (lines[i].rfind("  $ smo-batch ", 0) != 0) continue;
    ++examples;
    // Cutting at blanks knows nothing of shell quoting, so an example with a quoted argument would
    // reach the parser in the wrong pieces.
    std::vector<std::string> args = split(lines[i].substr(std::string("  $ smo-batch ").size()), ' ');
    const BatchRequest request = parsed(args);
    EXPECT_NE(request.command, BatchCommand::refuse) << lines[i] << ": " << request.text;
  }
  EXPECT_GE(examples, 3);
  // The last such heading is compared with the first example. A missing heading gives npos, the
  // largest value, and fails too.
  EXPECT_LT(help.rfind("\nExamples:"), help.find("  $ smo-batch")) << "the examples come last";
}

// Every refusal is one line naming what is wrong, status 2, and nothing is
// written: not the out folder, not a file.
TEST_F(BatchRunTest, BadArgumentsAreRefusedInOneLineAndWriteNothing) {
  // Each says is a fragment of the line, not the whole of it. Some rows rest on the defaults: step
  // 0.5 from 20 to 30 makes 10 / 0.5 + 1 = 21 realizations, and step 1e38 gives 20 + 1e38, which
  // fits, then about 2e38, which does not. 18446744073709551616 is 2 to the 64th, one more than 64
  // bits hold. "3O" ends in a letter.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{"--from", "0"}, "--from must be above 0"},
      {{"--from=-5"}, "--from must be above 0"},
      {{"--sources", "100,0,92"}, "source 2 must be above 0"},
      {{"--sources", "100,101,-92"}, "source 3 must be above 0"},
      {{"--sources", "1e-50,101,92"}, "source 1 must be above 0"},  // stored as 0
      {{"--to", "-1"}, "--to must be above 0"},
      {{"--step", "0"}, "--step is 0"},
      {{"--step=-1"}, "--step is negative"},
      {{"--step", "0.5"}, "needs 21 realizations"},
      {{"--step", "0.0001"}, "needs more than 1000 realizations"},
      {{"--from", "abc"}, "--from: \"abc\" is not a number"},
      {{"--to", "3O"}, "--to: \"3O\" is not a number"},
      {{"--step", ""}, "--step: \"\" is not a number"},
      {{"--sources", "100,1x1,92"}, "--sources: \"1x1\" is not a number"},
      {{"--sources", "100,101"}, "is not three rates"},
      {{"--sources", "100,101,92,7"}, "is not three rates"},
      {{"--from", "1e4000"}, "is too large"},
      {{"--clock", "24:00:00.00"}, "is not a time of day"},
      {{"--clock", "12:34:56"}, "is not a time of day"},
      {{"--clock", "12:60:00.00"}, "is not a time of day"},
      {{"--max-events", "1.5"}, "--max-events: \"1.5\" is not a whole number (0 for no cap)"},
      {{"--max-events", "-3"}, "is not a whole number"},
      {{"--max-events", "18446744073709551616"}, "is not a whole number"},
      // A decimal comma gets the hint to use a point.
      {{"--from", "2,5"}, "--from: \"2,5\" is not a number; decimals take a point: 2.5"},
      {{"--sources", "100,5,101,92"}, "is not three rates separated by commas, as in 100,101,92 (decimals take a point"},
      // Sums the sweep would store beyond the largest real, at its end or on the way.
      {{"--from", "1.5e38", "--step", "1e38"}, "after realization 1 would be 2.5e+38, beyond the largest a real holds"},
      {{"--step", "1e38"}, "after realization 2 would be 2e+38"},
      {{"--step", "-1e38"}, "after realization 2 would be -2e+38"},
      {{"--from", "1.7e38", "--to", "1.7e38", "--step", "1e37"}, "after realization 1"},
      // The option parser's complaints, in the same words as the others.
      {{"--bogus"}, "unknown option --bogus; smo-batch --help lists the options"},
      {{"stray"}, "unexpected argument \"stray\": every value follows its option"},
      {{"--sources", "100", "101", "92"}, "unexpected argument \"101\""},
      {{"--from"}, "--from needs a value, as in --from 20"},
      {{"--from="}, "--from needs a value"},
      {{"--from", "--to", "30"}, "--from needs a value"},
      {{"--from", "20", "--from", "21"}, "--from is given more than once; give it once"},
      {{"--show", "laststat.rez", "--from", "20"}, "--from cannot go with it"},
      {{"--version", "extra"}, "unexpected argument \"extra\""},
      {{"--help", "extra"}, "unexpected argument \"extra\""},
      {{"--help=x"}, "--help takes no value: give it alone; smo-batch --help lists the options"},
      {{"--report=x"}, "--report takes no value"},
  };
  for (const auto& row : rows) {
    // The out folder is named in front of the row's own arguments and does not exist yet, so
    // creating it before the refusal would show in the last check.
    std::vector<std::string> args = {"--out", "out"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    // The parser is asked first and the whole run second, with the same arguments; the run must
    // print exactly what the parser said.
    const BatchRequest request = parsed(args);
    EXPECT_EQ(request.command, BatchCommand::refuse);
    EXPECT_EQ(request.text.rfind("smo-batch: ", 0), 0u) << request.text;
    EXPECT_NE(request.text.find(row.says), std::string::npos) << request.text;
    // No line end inside the text, and one added by the run, together make the output a single
    // line.
    EXPECT_EQ(request.text.find('\n'), std::string::npos) << request.text;

    std::string err;
    EXPECT_EQ(batch(args, err), kBatchRefused);
    EXPECT_EQ(err, request.text + "\n");
    // All rows share one test's folder, so something written by an early row can also show up
    // under later ones; look at the first row that fails.
    EXPECT_TRUE(folderContents().empty()) << "written: " << testing::PrintToString(folderContents());
  }
}

}  // namespace
