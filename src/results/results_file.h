// The results table's file "laststat.rez": one 1134-byte record, no header.
#pragma once

#include "results/results_table.h"

constexpr int kResultsRecordSize = 1134;  // bytes of the one record of "laststat.rez"

// Why a results file could not be shown; the program goes on in every case.
enum class LoadProblem {
  none,        // the table holds the file's record
  missing,     // no "laststat.rez" in the current directory: no sweep saved yet
  tooShort,    // the file holds fewer than 1134 bytes, or is no regular file (a folder, FIFO, device)
  countRange,  // the record's count lies outside 0..20
};

void clearResults(ResultsTable& table);  // count 1, pixel fields of all 20 steps 0
void saveResults(ResultsTable& table);   // writes the record through a new temporary file, then renames it
// Reads the record into every field; on a problem the table is left as it was.
// Other failures of the file (access denied and the like) end the program.
[[nodiscard]] LoadProblem loadResults(ResultsTable& table);
// The same for the results file at `path` ("missing" when nothing is there).
[[nodiscard]] LoadProblem loadResultsFrom(const char* path, ResultsTable& table);
