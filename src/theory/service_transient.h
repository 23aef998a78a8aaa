// One service of fixed length, solved by uniformization. During a service
// the device is busy and the sources run on: a request that arrives is
// written into an arrival record (the ordered word of the first arrivals'
// source labels, or just their count, or the count in the buffer with the
// source at one place of it: lifo_places.h), which stops growing at a cap; the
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
  int terms;                      // terms of the series that were summed
};

// Every entry of a transient that is not 0 is cut from its series with at
// most this relative error, however small the entry: a service of a fast
// device that fills the buffer is as rare as 1e-100 and decides P all the
// same.
inline constexpr double kSeriesTolerance = 1e-16;

// A service started with an empty record in phase state `startPhase`;
// `remaining` is filled only when asked for. `from` and `to` are scratch.
// The series stops once every record has had the steps to be reached and,
// for each number of arrivals a, the mass still holding at most a arrivals
// times the weights still to come is below kSeriesTolerance times every
// entry with a arrivals gathered so far (the mass holding at most a
// arrivals never grows, so that bounds all that is still to come).
void solveServiceTransient(const PhaseSpace& space, const ArrivalRecords& records,
                           const PoissonWeights& weights, int startPhase, bool withRemaining,
                           ServiceTransient& transient, std::vector<double>& from,
                           std::vector<double>& to);

// The same for a service started from any weights: `from` holds them per
// (record, phase state) on entry, all on records with at most
// `highestStart` arrivals and with at most `phasesDone` phases of the
// current intervals done in all (sources * (shape - 1) is always safe);
// it is scratch afterwards, and so is `to`.
void sumServiceSeries(const PhaseSpace& space, const ArrivalRecords& records, const PoissonWeights& weights,
                      int highestStart, int phasesDone, bool withRemaining, ServiceTransient& transient,
                      std::vector<double>& from, std::vector<double>& to);
