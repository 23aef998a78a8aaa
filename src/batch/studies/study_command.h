// smo-batch --study FILE: the study commands. With --out DIR alone it runs
// every unit not yet complete (at most --jobs at once) and merges; --status
// counts the units by state and names those that failed; --units lists
// the numbers of those still to run, one per line, for any runner;
// --unit K runs unit K alone; --merge only merges; --slurm writes and
// submits a Slurm job array of the units still to run and a merge job
// after it (--dry-run: writes them only).
#pragma once

// Whether the command line asks for a study (has --study).
bool isStudyCommand(int argc, const char* const* argv);

// The whole of a study command (argv[0] is the program); returns the exit
// status.
int runStudyCommand(int argc, const char* const* argv);
