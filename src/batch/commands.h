// smo-batch's commands: read the options, then run the sweep and export it
// (sweep_command.h), or run replications of it (replications/runner.h), or
// export a saved results file (--show), or print the help or the version,
// or refuse; each ends with one line on stderr saying what it did or what
// is wrong.
#pragma once

// The whole of smo-batch (argv[0] is the program); returns the exit status.
int runBatch(int argc, const char* const* argv);
