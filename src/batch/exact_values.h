// The exact values of the textbook model beside a batch sweep (--exact) or
// instead of it (--exact-only): the exact P and M per source at every device
// rate of the sweep, solved before anything runs, so that a rate the exact
// solution cannot take refuses the run with nothing written.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "batch/batch_steps.h"
#include "batch/options.h"
#include "platform/one_based.h"
#include "results/results_table.h"

struct ExactStep {
  OneBased<double, 3> P;
  OneBased<double, 3> M;
  // The value is too small for a double to keep accurately (P or M is 0
  // then): written as "<1e-290" (kUnderflowLimit) instead of a number.
  OneBased<bool, 3> underflowP;
  OneBased<bool, 3> underflowM;
};

struct ExactSweep {
  int count;                    // the sweep's device rates (at most maxSteps, or kMaxExactRates for --exact-only)
  std::vector<Real> rate;       // rate[1..count]: the device rates as the sweep stores them; rate[0] unused
  std::vector<ExactStep> step;  // step[1..count]; step[0] unused
};

// --exact-only takes up to this many device rates; a simulated sweep keeps
// the results table's 20.
constexpr int kMaxExactRates = 1000;

// Solves the textbook model of `options` at every device rate of its sweep
// (stepped as the sweep steps them); false, with one line in `problem`,
// when one of them cannot be solved.
bool solveExactSweep(const BatchOptions& options, ExactSweep& exact, std::string& problem);

// The CSV columns of the exact values: a header part ",P1exact,...,M3exact"
// and a row part, each value the shortest text that reads back as the same
// double, or "<1e-290" for one below the range the solution keeps.
constexpr const char* kExactCsvHeader = ",P1exact,P2exact,P3exact,M1exact,M2exact,M3exact";
void appendExactCsv(const ExactStep& step, std::string& csv);

// One simulated value as the terminal compares it with the exact one.
struct ComparedValue {
  bool present = true;     // false: the source sent no request
  double value = NAN;
  double halfWidth = NAN;  // of the 95% interval; NaN: no interval
  double bound = NAN;      // P of no refusal: its 95% upper bound; NaN: none
};
// The header of a comparison table whose simulated columns are `what`, and
// one line of it.
void formatComparisonHeader(const char* what, std::string& text);
void formatComparisonLine(Real rate, int source, const ComparedValue& P, const ComparedValue& M,
                          const ExactStep& exact, std::string& text);

// --exact: a table for the terminal, one line per device rate and source:
// the simulated P and M with their 95% half-widths, whether the exact value
// lies inside, and the exact value. An M without an interval (its measure
// is 10: the lifo buffer did not empty in every batch) says so, a P of no
// refusal shows its upper bound, and a source that sent no request says
// that instead of a value.
void formatExactComparison(const ResultsTable& table, const BatchSteps& steps, const ExactSweep& exact,
                           std::string& text);

// --exact-only: the results table of the exact values (rounded to stored
// reals), scaled for the charts, false (and nothing filled) beyond the
// table's 20 rates; results.csv of them: rate, P1exact..M3exact; and the
// table for the terminal, one line per device rate and source.
bool exactResultsTable(const BatchOptions& options, const ExactSweep& exact, ResultsTable& table);
void formatExactCsv(const ExactSweep& exact, std::string& csv);
void formatExactTable(const ExactSweep& exact, std::string& text);
