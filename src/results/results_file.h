// The results table's file "laststat.rez": one 1134-byte record, no header.
#pragma once

#include "results/results_table.h"

void clearResults(ResultsTable& table);  // count 1, pixel fields of all 20 steps 0
void saveResults(ResultsTable& table);   // writes the record, replacing the earlier file
void loadResults(ResultsTable& table);   // reads the record into every field
