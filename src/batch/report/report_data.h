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

// The most sources a report draws: a model file's 16. The rows hold this
// many in place (no allocation per row); ReportData::sources says how many
// are in use.
constexpr int kReportMaxSources = 16;

// One quantity (P, M, T or U) of one source at one device rate. Absent values are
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
  OneBased<ReportValue, kReportMaxSources> P;  // refusal probability per source, 1..sources
  OneBased<ReportValue, kReportMaxSources> M;  // mean waiting time per arrived request per source
  OneBased<ReportValue, kReportMaxSources> T;  // mean time in the system per admitted request (timeAndUse)
  ReportValue U;                    // the device's utilisation (timeAndUse)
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
  int sources = 3;                                           // 1..kReportMaxSources: the sources drawn and tabled
  // The table also gives T per source and U per rate (a model file's
  // variant); it then has one row per rate and source (see table.h).
  bool timeAndUse = false;
  // A full buffer displaces a waiting request (a model file's variant): P
  // then counts the displaced requests of a source beside its refused ones.
  bool displacing = false;
  bool simulated = true;                                     // false: exact values only
  // The axis of P: linear, logarithmic when the values plotted span more
  // than two decades (the textbook model's reports), or always (--log-p).
  enum class PAxis { linear, logIfWide, log } pAxis = PAxis::linear;
  std::vector<ReportRow> rows;                               // in the order of the sweep
  std::vector<ReportGuide> guides;                           // lines across the charts; none for a sweep
};

// The note's sentence on P: what share of a source's requests it counts.
inline const char* pNote(const ReportData& data) {
  return data.displacing ? "P: the share of a source's requests that were refused or displaced."
                         : "P: the share of a source's requests that were refused.";
}
