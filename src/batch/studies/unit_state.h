// What a unit's folder holds, and the lock that keeps two processes from
// running one unit. A unit is complete when its results.csv, its run.json
// and its last chart are in place (each written whole by rename, so
// presence means whole) and its run.json names the unit's own parameters;
// a run.json that names others makes the folder another sweep's, which is
// refused, never overwritten. A unit that ran and failed leaves the file
// "failed" with the reason beside the sweep's own messages in progress.log.
#pragma once

#include <cstdint>
#include <string>

#include "batch/options.h"
#include "batch/studies/units.h"

enum class UnitState {
  done,     // complete
  pending,  // not yet run, or stopped before it ended
  failed,   // ran and failed; "failed" says how
  foreign,  // its folder holds a sweep of other parameters
  running,  // another process holds its lock
};

// "done", "pending", "failed", "foreign", "running".
const char* unitStateName(UnitState state);

constexpr const char* kUnitLockName = ".lock";
constexpr const char* kUnitFailedName = "failed";
constexpr const char* kUnitLogName = "progress.log";

// The state of the unit whose folder is `folder` (relative to the current
// folder) and whose sweep has `expected` options. `detail` says, for a
// failed unit, why it failed; for a foreign one, what differs; for one
// running, who holds it (only when `lookAtLock`; else such a unit shows as
// pending or failed).
UnitState unitState(const std::string& folder, const BatchOptions& expected, bool lookAtLock, std::string& detail);

// Takes the unit's lock, an flock on `folder`/.lock (made when missing),
// and writes the host and process id into it. Returns the lock's open file
// (close it to give the lock back); -1 when another process holds it,
// with `holder` saying who; -2 on any other failure, with `holder` saying
// why.
int lockUnit(const std::string& folder, std::string& holder);

// One unit of a study as a walk over them looks at it: its scenario (kept
// from the previous look when it is the same), the unit, the options of its
// sweep and its state.
struct UnitLook {
  Scenario scenario{};
  Unit unit{};
  BatchOptions options{};
  UnitState state = UnitState::pending;
  std::string detail;
};

// Looks at unit `number` of `study` (the study's folder is the current
// folder); a unit whose sweep cannot run counts as failed, `detail` saying why.
void lookAtUnit(const Study& study, std::int64_t number, bool lookAtLock, UnitLook& look);
