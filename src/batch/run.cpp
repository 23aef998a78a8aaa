// The batch sweep is the program's own (runRateSweep on the program-level
// data, so the same realizations, the same statistics carried from one
// realization to the next, the same files); what differs is the backend
// behind it (the batch session's), which draws nothing and answers every
// prompt with "go on". Two hooks watch the sweep from outside: the
// realization watch (an event cap and a progress call every 2^16 events)
// and the sweep observer (the state after each realization), so the batch
// sees what the table does not keep without running a loop of its own.
#include "batch/run.h"

#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "shell/program.h"
#include "shell/rate_sweep.h"
#include "shell/sweep_check.h"
#include "sim/realization.h"

namespace {

struct SweepRecord {
  BatchSteps* steps;
  SweepProgress* progress;
  const BatchBackend* clock;
};

// After each realization: what it ended with, and its line on stderr.
void recordStep(int step, void* context) {
  SweepRecord& record = *static_cast<SweepRecord*>(context);
  const SimState& state = program.simState;
  BatchStep& s = record.steps->step[step];
  for (int k = 1; k <= 3; ++k) {
    s.relErrP[k] = state.relErrP[k];
    s.relErrM[k] = state.relErrM[k];
    s.arrivals[k] = state.arrivals[k];
    s.refusals[k] = state.refusals[k];
    s.statsUpdated[k] = realizationWatch.statsUpdated[k];
  }
  s.events = realizationWatch.events;
  s.modelTime = state.modelTime;
  s.capped = realizationWatch.capped;
  s.stopped = program.abortFlag;
  s.seededFrom = record.clock->lastTimeOfDay();
  record.steps->capped += s.capped;
  reportStep(*record.progress, step, program.resultsTable.rate[step], s);
}

}  // namespace

bool runBatchSweep(const BatchOptions& options, const BatchSession& session, BatchSteps& steps,
                   SweepProgress& progress) {
  // The program-level data as the program starts: zero-filled, the display
  // opened, the parameters set; then menu item 2.
  ProgramData& data = program;
  data = ProgramData{};
  data.graphDriver = 0;
  InitGraph(data.graphDriver, data.graphMode, "");
  data.modelParams = options.params;  // as the parameter list stores them
  data.sweepModel = options.model;
  data.textbook = options.textbook;

  SweepPlan plan;
  planRateSweep(data.modelParams, plan);
  startProgress(progress, plan.realizations, options.maxEvents);
  steps = BatchSteps{};
  steps.recorded = true;
  steps.intervals = options.model == SweepModel::textbook;
  steps.started = std::chrono::system_clock::now();
  SweepRecord record{&steps, &progress, &session.backend()};
  realizationWatch = RealizationWatch{options.maxEvents, &showProgress, &progress, 0, false, {}};
  sweepObserver = SweepObserver{&recordStep, &record};
  screen().discardDrawing = true;

  runRateSweep();

  steps.ended = std::chrono::system_clock::now();
  clearBar(progress);
  realizationWatch = RealizationWatch{};
  sweepObserver = SweepObserver{};
  // Nothing answers "stop" here, so a stopped sweep is one that did not run.
  return !data.abortFlag;
}
