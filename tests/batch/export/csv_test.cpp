// results.csv's rows: the table's values and what the run recorded, the
// values a realization never recomputed left empty and named, and the
// columns a saved results file does not hold left empty.
#include "batch/export/csv.h"

#include "batch/batch_fixture.h"

namespace {

using namespace batch_test;

TEST(CsvExportTest, RowsHoldTheTableAndTheRecordWithStaleValuesLeftEmpty) {
  static ResultsTable table;
  table = ResultsTable{};
  table.count = 2;
  static BatchSteps steps;
  steps = BatchSteps{};
  steps.recorded = true;
  for (int i = 1; i <= 2; ++i) {
    table.rate[i] = 19 + i;
    BatchStep& s = steps.step[i];
    for (int k = 1; k <= 3; ++k) {
      table.P[i][k] = 0.25L * k;
      table.M[i][k] = 0.5L * k;
      s.relErrP[k] = 0.01L * k;
      s.relErrM[k] = 0.02L * k;
      s.arrivals[k] = 3'000'000'000LL + k;  // beyond 32 bits
      s.refusals[k] = k;
      s.statsUpdated[k] = true;
    }
    s.events = 9'000'000'000ULL;
    s.modelTime = 12.5L;
  }
  steps.step[2].capped = true;
  steps.step[2].statsUpdated[2] = false;

  std::string csv;
  formatResultsCsv(table, steps, csv);
  EXPECT_EQ(csv,
            "rate,P1,P2,P3,M1,M2,M3,relErrP1,relErrP2,relErrP3,relErrM1,relErrM2,relErrM3,"
            "arrivals1,arrivals2,arrivals3,refusals1,refusals2,refusals3,events,modelTime,end,stale\n"
            "20,0.25,0.5,0.75,0.5,1,1.5,0.01,0.02,0.03,0.02,0.04,0.06,"
            "3000000001,3000000002,3000000003,1,2,3,9000000000,12.5,converged,\n"
            "21,0.25,,0.75,0.5,,1.5,0.01,,0.03,0.02,,0.06,"
            "3000000001,3000000002,3000000003,1,2,3,9000000000,12.5,capped,P2 M2 relErrP2 relErrM2\n");

  // From a results file: rate, P and M only.
  steps.recorded = false;
  table.count = 1;
  formatResultsCsv(table, steps, csv);
  EXPECT_EQ(csv.substr(csv.find('\n') + 1), "20,0.25,0.5,0.75,0.5,1,1.5,,,,,,,,,,,,,,,,\n");
}

}  // namespace
