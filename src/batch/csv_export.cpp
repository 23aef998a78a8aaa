// results.csv: its rows and the file.
#include "batch/csv_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch/batch_messages.h"
#include "batch/real_text.h"

// Turns a results table into CSV text and saves that text, two steps joined only by the string.
// The formatter replaces whatever the string held with the header and one row per step, and the
// writer puts the bytes into kCsvName in a single write. Steps count from 1 in the table and in
// the recorded steps alike, so row i of one belongs to row i of the other.
void formatResultsCsv(const ResultsTable& table, const BatchSteps& steps, std::string& csv) {
  csv =
      "rate,P1,P2,P3,M1,M2,M3,relErrP1,relErrP2,relErrP3,relErrM1,relErrM2,relErrM3,"
      "arrivals1,arrivals2,arrivals3,refusals1,refusals2,refusals3,events,modelTime,end\n";
  // Keeps the indexing within the arrays: a count of -1 gives the header alone.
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

bool writeCsvFile(const std::string& csv, std::string& problem) {
  std::FILE* file = std::fopen(kCsvName, "wb");
  bool ok = file != nullptr && std::fwrite(csv.data(), 1, csv.size(), file) == csv.size();
  // Buffered bytes may reach the disk only on closing, so a failure here counts as a failed write
  // too.
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) problem = problemLine(std::string("could not write ") + kCsvName + ": " + std::strerror(errno));
  return ok;
}
