// What one cycle of the device brings on average, in the stationary state:
// a cycle runs from one service start to the next (the service, then the
// idle period if the buffer was empty at its end). Long-run rates and time
// averages are these expectations over the mean cycle length.
#pragma once

#include <string>

struct CycleTotals {
  double length;       // mean cycle length: the service time plus the mean idle time
  double idle;         // mean idle time per cycle
  double emptyStart;   // the chance that a service starts with the buffer empty
  double states;       // states of the embedded chain that was solved
  int terms;           // the most terms of the uniformization series a service took
  // Per source on, in the order of PhaseSpace::source:
  double refused[3];    // requests refused per cycle
  double waiting[3];    // time integral of the number of its requests waiting
  double lastPhase[3];  // time spent in its last phase per cycle
};
