// Expected visits of the idle phase chain, in one forward pass.
#include "theory/idle_period.h"

void solveIdlePeriod(const PhaseSpace& space, const std::vector<double>& begin, IdlePeriod& idle) {
  const int n = space.sources;
  const int size = space.size;
  std::vector<double> visits(begin.begin(), begin.begin() + size);
  idle.start.assign(size, 0.0);
  idle.time.assign(size, 0.0);
  idle.length = 0.0;
  // A step that sends no request goes to a higher-numbered state, so every
  // state has all its visits once the states before it are done.
  for (int p = 0; p < size; ++p) {
    const double v = visits[p];
    if (v == 0.0) continue;
    idle.time[p] = v / space.total;
    idle.length += idle.time[p];
    for (int i = 0; i < n; ++i) {
      const std::size_t at = static_cast<std::size_t>(p) * n + i;
      const double moved = space.share[i] * v;
      if (space.arrives[at])
        idle.start[space.next[at]] += moved;
      else
        visits[space.next[at]] += moved;
    }
  }
}

void makeIdleKernel(const PhaseSpace& space, std::vector<double>& kernel) {
  const int size = space.size;
  kernel.assign(static_cast<std::size_t>(size) * size, 0.0);
  std::vector<double> begin(size, 0.0);
  IdlePeriod idle;
  for (int p = 0; p < size; ++p) {
    begin[p] = 1.0;
    solveIdlePeriod(space, begin, idle);
    begin[p] = 0.0;
    for (int q = 0; q < size; ++q) kernel[static_cast<std::size_t>(p) * size + q] = idle.start[q];
  }
}
