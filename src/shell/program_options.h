// smo's command line: --help, --version and whatever options the window
// program takes. Every option is one row of the table in
// program_options.cpp, with its help and its reader; its value lands in
// ProgramOptions.
#pragma once

#include <ostream>

#include "shell/program.h"

// What the command line sets for the run.
struct ProgramOptions {
  SweepModel model;  // --model program|textbook; zero: the program's own
  // --model-file: a model file of three sources read into the textbook
  // model's settings and the parameters the program starts with.
  bool fromModelFile;
  TextbookSettings textbook;  // its shape, capacity and order
  ModelParams startParams;    // its source phase rates, and its device rate as the whole range
};

// Reads the command line into `options`. Returns true when the program is
// to start. Otherwise it has written the help or the version to `out`
// (exitStatus 0) or one line refusing the command line to `err`
// (exitStatus 2), and the program ends with exitStatus without opening a
// window.
bool readProgramOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err, int& exitStatus,
                        ProgramOptions& options);

// Puts what the options chose into the program-level data: the model the
// sweeps run, and for the textbook model its defaults (shape 3, four places,
// last-in first-out, precision 0.1, seeded from the clock), or a model
// file's shape, capacity and order with its rates as the parameters the
// program starts with.
void applyProgramOptions(const ProgramOptions& options, ProgramData& data);
