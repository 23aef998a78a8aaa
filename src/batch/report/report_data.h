// What a report of one batch run is drawn from: how the run was made, and
// per device rate and source the simulated P and M with their intervals,
// the capped realizations and, when computed, the exact values. Filled from
// one sweep, from replications or from a saved results file; the charts,
// the page and the PDF read only this.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/one_based.h"

// One quantity (P or M) of one source at one device rate. Absent values are
// NaN: a half-width of NaN draws no error bar, an exact value of NaN no
// point of the exact curve.
struct ReportValue {
  double value = NAN;      // the simulated value: one sweep's, or the mean over replications
  double halfWidth = NAN;  // half-width of the bar: the 95% interval, or P's own precision measure
  double exact = NAN;      // the exact stationary value
  bool exactUnderflow = false;  // the exact value is below what a double keeps: "<1e-290", no point
  bool noInterval = false; // the value is an estimate without a 95% interval: a hollow grey marker, "no interval"
  double bound = NAN;      // a P of no refusal: its 95% upper bound, drawn as a downward marker; NaN: none
};

struct ReportRow {
  double rate = NAN;                // the device rate
  OneBased<ReportValue, 3> P;       // refusal probability per source
  OneBased<ReportValue, 3> M;       // mean waiting time per arrived request per source
  int replications = 0;             // realizations behind the values (1 for one sweep)
  int capped = 0;                   // how many of them ended at the event cap
};

// A line across the charts: a target level of P or of M, or a device rate
// (an answer), with its label.
struct ReportGuide {
  enum Axis { levelP, levelM, rate } axis;
  double at;
  std::string label;
};

struct ReportData {
  std::string title;                                         // e.g. "Sources 100, 101, 92 · the program's model"
  std::string model;                                         // the model's name in plain words
  std::vector<std::pair<std::string, std::string>> facts;    // what was run, as label and value (from run.json)
  std::string barMeaning;                                    // what an error bar shows, for the legend and the table
  bool simulated = true;                                     // false: exact values only
  // The axis of P: linear, logarithmic when the values plotted span more
  // than two decades (the textbook model's reports), or always (--log-p).
  enum class PAxis { linear, logIfWide, log } pAxis = PAxis::linear;
  std::vector<ReportRow> rows;                               // in the order of the sweep
  std::vector<ReportGuide> guides;                           // lines across the charts; none for a sweep
};
