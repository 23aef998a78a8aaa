// One replication's sweep as the summary reads it back from the results.csv
// in its folder: per step the device rate, P, M, P's precision measure,
// which sources the realization recomputed, and whether the event cap ended
// it. The columns are found by their names in the header, so columns added
// later are passed over.
#pragma once

#include <cstdint>
#include <string>

#include "platform/one_based.h"
#include "platform/stored_real.h"
#include "results/results_table.h"

struct ReplicationStep {
  Real rate;
  OneBased<Real, 3> P;
  OneBased<Real, 3> M;
  OneBased<Real, 3> relErrP;
  OneBased<bool, 3> fresh;  // false: the realization never recomputed this source, whose P and M are left empty
  bool capped;
  // The textbook model's columns, when the file has them (`marked`): the
  // requests and refusals of each source, which values had no interval, and
  // the sources that sent no request (their P and M are empty, not stale).
  OneBased<std::int64_t, 3> arrivals;
  OneBased<std::int64_t, 3> refusals;
  OneBased<bool, 3> noIntervalP;
  OneBased<bool, 3> noIntervalM;
  OneBased<bool, 3> noRequests;
};

struct ReplicationResult {
  bool marked;  // the file has the textbook model's noInterval column
  int count;  // steps, 1..20
  OneBased<ReplicationStep, maxSteps> step;
};

// Reads the text of a results.csv; false, with one line in `problem`, when
// it is not one (a missing column, a number that does not read, no rows or
// more than 20).
bool parseReplicationCsv(const std::string& csv, ReplicationResult& result, std::string& problem);
// The same from a file.
bool readReplicationFile(const std::string& path, ReplicationResult& result, std::string& problem);
