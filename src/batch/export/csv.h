// results.csv: the results table with what the run recorded of each step.
#pragma once

#include <string>

#include "batch/batch_steps.h"
#include "results/results_table.h"

constexpr const char* kCsvName = "results.csv";

// A header, then one row per step of the table: rate, P1..P3, M1..M3,
// relErrP1..3, relErrM1..3, arrivals1..3, refusals1..3, events, modelTime,
// "converged" or "capped", and the stale values: P, M and the measures of a
// source the realization never recomputed, left empty in the row and named
// here ("P2 M2 relErrP2 relErrM2"). Each real is the shortest decimal text
// that reads back as the same stored real.
//
// The textbook model's rows go on, after the exact values of --exact, with
// noInterval (the values without a 95% interval, as "M1 P2 M2 M3"; a source
// that sent no request has its P, M and measures left empty and is named
// here) and P1bound..P3bound (for a source with requests and no refusal,
// the 95% upper bound 1 - 0.05^(1/arrivals) of its P; else empty).
constexpr const char* kIntervalCsvHeader = ",noInterval,P1bound,P2bound,P3bound";
void formatResultsCsv(const ResultsTable& table, const BatchSteps& steps, std::string& csv);
// Writes `csv` as results.csv in the current folder, whole or not at all;
// on failure `problem` holds one line saying why.
bool writeCsvFile(const std::string& csv, std::string& problem);
