// The program-level data and the program entry: start-up, then the main
// menu and its dispatch until "Выход".
#pragma once

#include <cstdint>

#include "params/model_params.h"
#include "results/results_table.h"
#include "sim/sim_state.h"
#include "textbook/settings.h"

// Which model the sweep runs: the program's own (zero, so the program starts
// with it) or the textbook model with the textbook engine.
enum class SweepModel : std::uint8_t { program, textbook };

struct ProgramData {
  ModelParams modelParams;
  SimState simState;
  ResultsTable resultsTable;
  Real currentRate;           // device rate of the realization being run
  std::uint16_t menuChoice;   // item returned by the main menu, 1..4
  bool abortFlag;             // the user stopped the sweep
  bool lastRealizationFlag;   // the realization about to run is the last one
  std::int16_t graphDriver;   // 0 asks for automatic detection
  std::int16_t graphMode;
  SweepModel sweepModel;         // zero-filled: the program's own model
  TextbookSettings textbook;     // the textbook model beyond the rates, when it is chosen
  bool startParamsGiven;         // smo --model-file: start with `startParams`, not the defaults
  ModelParams startParams;
};

// The one instance, zero-filled before the program runs.
extern ProgramData program;

// Start-up and the main loop; returns the exit status (0 after "Выход").
int runProgram();
