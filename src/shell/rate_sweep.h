// Menu item 2: one realization per device rate from rateFrom in steps of
// rateStep until the rate reaches rateTo, recorded in the results table and
// saved to "laststat.rez" when the user did not stop the sweep.
#pragma once

void runRateSweep();  // works on the program-level data

// Called after each realization of a sweep, once its step is recorded in the
// results table, with the step number (1..20); the simulator state still
// holds what the realization ended with. Program-wide and zero-filled, so
// the program itself has no observer; batch runs set one.
struct SweepObserver {
  void (*afterStep)(int step, void* context);
  void* context;
};
extern SweepObserver sweepObserver;
