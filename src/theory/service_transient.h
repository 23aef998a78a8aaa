// One service of fixed length, solved by uniformization. During a service
// the device is busy and the sources run on: a request that arrives is
// written into an arrival record (the ordered word of the first arrivals'
// source labels, or just their count), which stops growing at a cap; the
// state (record, phase state) moves at the same total rate everywhere, so
//   state at the end   = sum over j of point[j]     * start * Step^j
//   time in each state = sum over j of time[j]      * start * Step^j
//   (length - t) dt    = sum over j of remaining[j] * start * Step^j
// with Step the one-step matrix (a step of source i with chance
// rate_i / total). Step has no negative entry, so nothing is subtracted.
#pragma once

#include <vector>

#include "theory/phase_space.h"
#include "theory/poisson_weights.h"

// How arrivals are recorded. Records are numbered by the number of
// arrivals they hold: atMost[a] records hold at most a arrivals.
struct ArrivalRecords {
  int count;                // number of records
  int cap;                  // arrivals a record holds at most
  std::vector<int> append;  // append[r * sources + i]: record r after an arrival of source i
  std::vector<int> atMost;  // atMost[a], a = 0..cap
};

// Word records: every word over the labels of the sources on, of length
// 0..cap, in order of length and, within a length, as a number in base
// `sources` with the first arrival as the highest digit. A full word stays
// as it is when more requests arrive.
void makeWordRecords(int sources, int cap, ArrivalRecords& records);

// Count records: 0..cap arrivals, the count stopping at cap.
void makeCountRecords(int sources, int cap, ArrivalRecords& records);

// Per (record, phase state), index record * space.size + phase.
struct ServiceTransient {
  std::vector<double> end;        // the chance of the state at the end of the service
  std::vector<double> time;       // the expected time spent in the state
  std::vector<double> remaining;  // the same weighted by the time left to the end
};

// A service started with an empty record in phase state `startPhase`;
// `remaining` is filled only when asked for. `from` and `to` are scratch.
void solveServiceTransient(const PhaseSpace& space, const ArrivalRecords& records,
                           const PoissonWeights& weights, int startPhase, bool withRemaining,
                           ServiceTransient& transient, std::vector<double>& from,
                           std::vector<double>& to);
