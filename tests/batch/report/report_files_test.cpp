// --report on the command line, and the report files it writes.
#include "batch/report/report_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/options.h"
#include "support/scratch_directory.h"

namespace {

// One row of one replication, enough for every report file to be written: P has a bar but no exact
// value, and M keeps the defaults of ReportRow.
ReportData smallReport() {
  ReportData data;
  data.title = "Sources 100, 101, 92 · the program's model";
  ReportRow row;
  row.rate = 20;
  row.replications = 1;
  for (int k = 1; k <= 3; ++k) row.P[k] = {0.7, 0.05, NAN};
  data.rows.push_back(row);
  return data;
}

TEST(ReportExport, OptionGoesWithASweepAndWithShow) {
  struct Case {
    std::vector<const char*> args;
    BatchCommand command;
    bool report;
  };
  const Case cases[] = {
      {{"smo-batch", "--report"}, BatchCommand::runSweep, true},
      {{"smo-batch"}, BatchCommand::runSweep, false},
      {{"smo-batch", "--show", "laststat.rez", "--report"}, BatchCommand::showResults, true},
  };
  for (const Case& c : cases) {
    BatchRequest request;
    // The count includes the program name, and the vector has no null pointer after its last
    // argument, so parsing has to stop by the count.
    parseBatchOptions(static_cast<int>(c.args.size()), c.args.data(), request);
    EXPECT_EQ(request.command, c.command) << request.text;
    EXPECT_EQ(request.options.report, c.report);
  }
}

TEST(ReportExport, WritesThePageThePdfAndTheCharts) {
  ScratchDirectory dir;
  std::string problem;
  ASSERT_TRUE(writeReportFiles(smallReport(), problem)) << problem;
  EXPECT_EQ(ScratchDirectory::read("report.html").substr(0, 15), "<!DOCTYPE html>");
  EXPECT_EQ(ScratchDirectory::read("report.pdf").substr(0, 5), "%PDF-");
  for (const char* png : {"report-P.png", "report-M.png"}) {
    // A PNG starts with a byte outside ASCII, so the comparison begins at the second one.
    EXPECT_EQ(ScratchDirectory::read(png).substr(1, 3), "PNG") << png;
  }
}

TEST(ReportExport, AFileThatCannotBeWrittenIsNamed) {
  for (const char* blocked : kReportNames) {
    // A new directory for each name, so that one blocked file exists at a time and the problem
    // text can only be about that one.
    ScratchDirectory dir;
    // A directory of that name makes opening the file for writing fail whatever rights the user
    // has, which removing write permission would not do for root.
    std::filesystem::create_directory(blocked);  // a folder where the file should go
    std::string problem;
    EXPECT_FALSE(writeReportFiles(smallReport(), problem)) << blocked;
    EXPECT_NE(problem.find(std::string("smo-batch: could not write ") + blocked), std::string::npos) << problem;
  }
}

}  // namespace
