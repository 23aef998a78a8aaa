// smo-batch: the rate sweep of menu item 2 run from the command line with
// no window, every prompt answered "go on", and its results exported: the
// program's own "laststat.rez" and "fileout.dat", a CSV table with the
// precision each step reached, and the six result charts as PNG files.
// `--show` exports a saved "laststat.rez" without running anything.
#pragma once

struct BatchOptions;

// The whole of smo-batch (argv[0] is the program); returns the exit status.
int runBatch(int argc, const char* const* argv);

// One sweep of `options` exported into options.outDir; returns the exit
// status. Each replication is one of these.
int runSweep(const BatchOptions& options);
