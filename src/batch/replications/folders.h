// The folders of a replicated run: the --out folder held by one run at a
// time, what an earlier run left in it cleared before the replications
// start, and the temporary files of a replication that died removed.
#pragma once

#include <string>

#include "platform/folder_lock.h"

// Where a replication's sweep writes the lines it would give on stderr.
constexpr const char* kProgressLogName = "progress.log";

// Locks the current folder (the run's --out, named `outDir` in messages)
// for the whole run. When another run holds it, `problem` holds one line
// naming the folder and that run's pid, and the run is refused.
bool holdRunFolder(const std::string& outDir, FolderLock& lock, std::string& problem);

// Makes the current folder the new run's of `count` replications before
// any starts: the summary, run.json and report of an earlier run go (a run
// that is stopped then leaves none that would name folders it did not
// make); a replication folder the run does not own (rep-N past `count`, or
// numbered with other digits) goes with its files; one it owns loses its
// earlier results and charts (fileout.dat, appended to, stays). A folder
// the run does not own that holds anything but a replication's files
// refuses the run, with nothing removed; `problem` names it and the file.
bool clearEarlierRun(const std::string& outDir, int count, std::string& problem);

// Removes from replication folder `folder` the temporary files its sweep
// left when it died (a kill, a crash) while it wrote its outputs.
void removeLeftTemporaryFiles(const std::string& folder);
