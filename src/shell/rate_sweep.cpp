// Menu item 2: the rate sweep. One realization per device rate, from
// rateFrom in steps of rateStep until the rate reaches rateTo; each
// realization's P and M, a stopped one included, go into the results
// table, and a sweep the user did not stop is scaled and saved.
//
// Parameters a sweep cannot run (a rate of 0, a step of 0 that never reaches
// rateTo, more than 20 realizations) are refused with a message before the
// first realization, so the table's 20 steps always suffice.
#include "shell/rate_sweep.h"

#include "platform/graphics.h"
#include "results/chart_scaling.h"
#include "results/results_file.h"
#include "shell/program.h"
#include "shell/sweep_check.h"
#include "sim/realization.h"
#include "sim/sim_state.h"
#include "sim/textbook_realization.h"

SweepObserver sweepObserver;

void runRateSweep() {
  ProgramData& data = program;
  const ModelParams& params = data.modelParams;
  ResultsTable& table = data.resultsTable;

  SweepCheck check;
  checkRateSweep(params, check);
  if (check.problem != SweepProblem::none) {
    showSweepRefusal(check);  // parameters, table and file stay as they are
    return;
  }

  setSourceRates(params.sourceRate[1], params.sourceRate[2], params.sourceRate[3], data.simState);
  clearResults(table);
  data.currentRate = params.rateFrom;
  data.lastRealizationFlag = false;  // only ever set from here on
  for (;;) {
    resetStatistics(data.simState);
    ClearDevice();
    data.abortFlag = false;
    if (rateReachesEnd(data.currentRate, params)) data.lastRealizationFlag = true;
    if (data.sweepModel == SweepModel::textbook) {
      runTextbookRealization(data.abortFlag, data.currentRate, data.lastRealizationFlag, data.simState,
                             data.textbook);
    } else {
      runRealization(data.abortFlag, data.currentRate, data.lastRealizationFlag, data.simState);
    }

    // The step is recorded whether or not the user stopped.
    const int step = table.count;
    for (int k = 1; k <= 3; ++k) table.P[step][k] = data.simState.P[k];
    for (int k = 1; k <= 3; ++k) table.M[step][k] = data.simState.M[k];
    table.rate[step] = data.currentRate;
    if (sweepObserver.afterStep != nullptr) sweepObserver.afterStep(step, sweepObserver.context);

    data.currentRate = nextSweepRate(data.currentRate, params);
    ++table.count;
    if (sweepRanToEnd(data.currentRate, params)) break;
    if (data.abortFlag) break;
    // The check above keeps every sweep within 20 steps; this only guards
    // the table's bound.
    if (table.count > maxSteps) break;
  }
  --table.count;  // the number of realizations run, a stopped one included

  if (!data.abortFlag) {
    computeChartScaling(params, table);  // the saved record carries the geometry
    saveResults(table);
  }
}
