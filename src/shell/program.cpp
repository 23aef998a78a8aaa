// The program-level data and the program entry: start-up, then the main
// menu and its dispatch until the user chooses "Выход".
#include "shell/program.h"

#include "params/parameter_entry.h"
#include "platform/graphics.h"
#include "results/result_charts.h"
#include "shell/main_menu.h"
#include "shell/rate_sweep.h"

// Static storage: zero-filled before the program runs, so every record
// starts at 0.
ProgramData program;

int runProgram() {
  ClrScr();
  // Driver 0 asks for detection; the display found is 640×480 in 16 colours.
  program.graphDriver = 0;
  InitGraph(program.graphDriver, program.graphMode, "");
  if (program.startParamsGiven) {
    program.modelParams = program.startParams;
  } else {
    setModelParams(100, 101, 92, 20, 1, 30, program.modelParams);
  }

  do {
    program.menuChoice = runMainMenu(program.modelParams);
    switch (program.menuChoice) {
      case 1:
        runParameterEntry();
        break;
      case 2:
        runRateSweep();
        break;
      case 3:
        showResultCharts();
        break;
      case 4:
        CloseGraph();
        break;
      default:
        break;
    }
  } while (program.menuChoice != 4);
  return 0;
}
