// Uniformization of one service over (arrival record, phase state).
#include "theory/service_transient.h"

#include <algorithm>

void makeWordRecords(int sources, int cap, ArrivalRecords& records) {
  const int n = sources;
  records.cap = cap;
  records.atMost.assign(cap + 1, 0);
  int levelSize = 1;  // n ^ length
  int offset = 0;     // first record of this length
  std::vector<int> levelOffset(cap + 2, 0);
  for (int length = 0; length <= cap; ++length) {
    levelOffset[length] = offset;
    offset += levelSize;
    records.atMost[length] = offset;
    levelSize *= n;
  }
  records.count = offset;
  records.append.assign(static_cast<std::size_t>(records.count) * n, 0);
  levelSize = 1;
  for (int length = 0; length <= cap; ++length) {
    for (int index = 0; index < levelSize; ++index) {
      const int word = levelOffset[length] + index;
      for (int i = 0; i < n; ++i)
        records.append[static_cast<std::size_t>(word) * n + i] =
            length < cap ? levelOffset[length + 1] + index * n + i : word;
    }
    levelSize *= n;
  }
}

void makeCountRecords(int sources, int cap, ArrivalRecords& records) {
  records.cap = cap;
  records.count = cap + 1;
  records.atMost.resize(cap + 1);
  records.append.resize(static_cast<std::size_t>(records.count) * sources);
  for (int a = 0; a <= cap; ++a) {
    records.atMost[a] = a + 1;
    for (int i = 0; i < sources; ++i)
      records.append[static_cast<std::size_t>(a) * sources + i] = std::min(a + 1, cap);
  }
}

namespace {

// to = from * Step, from holding mass only in the first `reachable` records
// and `to` (the vector of two steps before) only in fewer.
void stepOnce(const PhaseSpace& space, const ArrivalRecords& records, int arrived, int reachable,
              const std::vector<double>& from, std::vector<double>& to) {
  const int n = space.sources;
  const int size = space.size;
  const int after = records.atMost[std::min(records.cap, arrived + 1)];
  std::fill(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(after) * size, 0.0);
  for (int r = 0; r < reachable; ++r) {
    const double* row = from.data() + static_cast<std::size_t>(r) * size;
    const int* append = records.append.data() + static_cast<std::size_t>(r) * n;
    for (int p = 0; p < size; ++p) {
      const double x = row[p];
      if (x == 0.0) continue;
      const std::size_t at = static_cast<std::size_t>(p) * n;
      for (int i = 0; i < n; ++i) {
        const int q = space.next[at + i];
        const int target = space.arrives[at + i] ? append[i] : r;
        to[static_cast<std::size_t>(target) * size + q] += space.share[i] * x;
      }
    }
  }
}

// Whether the series may stop after term j: what every later term can add
// to an entry with a arrivals is at most the mass `from` still has on
// records with at most a arrivals times the weights after j; that must be
// below kSeriesTolerance times the smallest entry with a arrivals reached.
bool seriesSettled(const PhaseSpace& space, const ArrivalRecords& records, const PoissonWeights& weights, int j,
                   int reachable, bool withRemaining, const ServiceTransient& transient,
                   const std::vector<double>& from) {
  const int size = space.size;
  double below = 0.0;  // mass of `from` on records with at most a arrivals
  int first = 0;
  for (int a = 0; a <= records.cap; ++a) {
    const int end = records.atMost[a];
    if (first >= reachable) break;  // `from` holds nothing from here on
    double smallEnd = 0.0, smallTime = 0.0, smallRemaining = 0.0;
    bool reached = false;
    for (std::size_t s = static_cast<std::size_t>(first) * size; s < static_cast<std::size_t>(end) * size; ++s) {
      below += from[s];
      if (transient.time[s] == 0.0) continue;  // not reached (or never)
      if (!reached) {
        smallEnd = transient.end[s];
        smallTime = transient.time[s];
        smallRemaining = withRemaining ? transient.remaining[s] : 0.0;
        reached = true;
        continue;
      }
      smallEnd = std::min(smallEnd, transient.end[s]);
      smallTime = std::min(smallTime, transient.time[s]);
      if (withRemaining) smallRemaining = std::min(smallRemaining, transient.remaining[s]);
    }
    if (below > 0.0) {
      if (weights.pointAfter[j] * below > kSeriesTolerance * smallEnd) return false;
      if (weights.timeAfter[j] * below > kSeriesTolerance * smallTime) return false;
      if (withRemaining && weights.remainingAfter[j] * below > kSeriesTolerance * smallRemaining) return false;
    }
    first = end;
  }
  return true;
}

}  // namespace

void sumServiceSeries(const PhaseSpace& space, const ArrivalRecords& records, const PoissonWeights& weights,
                      int highestStart, int phasesDone, bool withRemaining, ServiceTransient& transient,
                      std::vector<double>& from, std::vector<double>& to) {
  const std::size_t states = static_cast<std::size_t>(records.count) * space.size;
  transient.end.assign(states, 0.0);
  transient.time.assign(states, 0.0);
  if (withRemaining) transient.remaining.assign(states, 0.0);
  to.assign(states, 0.0);

  // After j steps at most (j + phases already done) / shape requests have
  // arrived, so only the records holding that many more are touched; every
  // record is within reach after (cap + sources) * shape steps.
  const int depth = (records.cap + space.sources) * space.shape;
  transient.terms = weights.last + 1;
  for (int j = 0; j <= weights.last; ++j) {
    const int arrived = std::min(records.cap, highestStart + (j + phasesDone) / space.shape);
    const int reachable = records.atMost[arrived];
    const std::size_t used = static_cast<std::size_t>(reachable) * space.size;
    const double w = weights.point[j];
    const double t = weights.time[j];
    for (std::size_t s = 0; s < used; ++s) {
      transient.end[s] += w * from[s];
      transient.time[s] += t * from[s];
    }
    if (withRemaining) {
      const double h = weights.remaining[j];
      for (std::size_t s = 0; s < used; ++s) transient.remaining[s] += h * from[s];
    }
    if (j >= depth && seriesSettled(space, records, weights, j, reachable, withRemaining, transient, from)) {
      transient.terms = j + 1;
      break;
    }
    if (j < weights.last) {
      stepOnce(space, records, arrived, reachable, from, to);
      from.swap(to);
    }
  }
}

void solveServiceTransient(const PhaseSpace& space, const ArrivalRecords& records,
                           const PoissonWeights& weights, int startPhase, bool withRemaining,
                           ServiceTransient& transient, std::vector<double>& from,
                           std::vector<double>& to) {
  from.assign(static_cast<std::size_t>(records.count) * space.size, 0.0);
  from[startPhase] = 1.0;
  int done = 0;
  for (int i = 0; i < space.sources; ++i) done += phaseOf(space, startPhase, i);
  sumServiceSeries(space, records, weights, 0, done, withRemaining, transient, from, to);
}
