// The joint phase chain of the sources that are on.
#include "theory/phase_space.h"

// Packs the sources with a positive rate into slots from 0 and tabulates, for each joint phase
// state and slot, where that slot's step leads and whether it sends a request. The strides must be
// complete before the tables are filled, since phaseOf divides by them.
void makePhaseSpace(const TextbookModel& model, PhaseSpace& space) {
  space.sources = 0;
  space.total = 0.0;
  for (int k = 1; k <= 3; ++k) {
    if (model.sourceRate[k] > 0.0) {
      space.source[space.sources] = k;
      space.rate[space.sources] = model.sourceRate[k];
      space.total += model.sourceRate[k];
      ++space.sources;
    }
  }
  for (int i = 0; i < space.sources; ++i) space.share[i] = space.rate[i] / space.total;
  space.shape = model.shape;
  space.size = 1;
  for (int i = 0; i < space.sources; ++i) {
    space.stride[i] = space.size;
    space.size *= space.shape;
  }
  const int n = space.sources;
  space.next.assign(static_cast<std::size_t>(space.size) * n, 0);
  space.arrives.assign(static_cast<std::size_t>(space.size) * n, 0);
  for (int p = 0; p < space.size; ++p) {
    for (int i = 0; i < n; ++i) {
      // With two sources on and shape 3, state 5 has digits 2 and 1: slot 0 wraps to state 3 and
      // sends, slot 1 moves to 8.
      const int digit = phaseOf(space, p, i);
      const std::size_t at = static_cast<std::size_t>(p) * n + i;
      if (digit + 1 < space.shape) {
        space.next[at] = p + space.stride[i];
      } else {
        space.next[at] = p - digit * space.stride[i];  // back to phase 0
        space.arrives[at] = 1;
      }
    }
  }
}
