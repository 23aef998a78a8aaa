// The embedded chain over (count, phase state): its transitions and what a
// service brings, the state reduction with weights per level, and the
// per-cycle totals.
#include "theory/count_chain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "theory/idle_period.h"
#include "theory/service_transient.h"
#include "theory/state_reduction.h"

namespace {

std::size_t cellOf(const CountChain& chain, int count, int p) {
  return static_cast<std::size_t>(count) * chain.size + p;
}

// The rows of the states (n, p), n = 0..capacity - 1, from the service
// transient begun in phase state p: after `arrived` arrivals the service
// ends with min(n + arrived, capacity) in the buffer and the device takes
// one, or, with nothing there, the idle period leads to the next start.
void addTransitions(CountChain& chain, int p, const ServiceTransient& transient,
                    const std::vector<double>& idleKernel) {
  const int size = chain.size, K = chain.capacity;
  for (int q = 0; q < size; ++q) chain.drain[static_cast<std::size_t>(p) * size + q] = transient.end[cellOf(chain, 0, q)];
  for (int waiting = 0; waiting < K; ++waiting) {
    double* row = chain.matrix.data() + cellOf(chain, waiting, p) * chain.states;
    for (int arrived = 0; arrived <= K; ++arrived) {
      const int atEnd = std::min(waiting + arrived, K);
      for (int q = 0; q < size; ++q) {
        const double x = transient.end[cellOf(chain, arrived, q)];
        if (x == 0.0) continue;
        if (atEnd == 0) {
          for (int t = 0; t < size; ++t) row[cellOf(chain, 0, t)] += x * idleKernel[static_cast<std::size_t>(q) * size + t];
        } else {
          row[cellOf(chain, atEnd - 1, q)] += x;
        }
      }
    }
  }
}

// What a service begun in (n, p) brings source i: a request arrives when i
// leaves its last phase (rate rate_i); it is refused when the buffer is
// full, and otherwise waits the rest of this service plus one service per
// request ahead of it (first-in first-out).
void addServiceRewards(const PhaseSpace& space, CountChain& chain, double serviceTime, int p,
                       const ServiceTransient& transient) {
  const int size = chain.size, K = chain.capacity, states = chain.states;
  for (int i = 0; i < space.sources; ++i) {
    for (int q = 0; q < size; ++q) {
      if (!inLastPhase(space, q, i)) continue;
      for (int arrived = 0; arrived <= K; ++arrived) {
        const double t = transient.time[cellOf(chain, arrived, q)];
        const double left = transient.remaining[cellOf(chain, arrived, q)];
        chain.lastPhase[static_cast<std::size_t>(i) * size + p] += t;
        for (int waiting = 0; waiting < K; ++waiting) {
          const std::size_t at = static_cast<std::size_t>(i) * states + cellOf(chain, waiting, p);
          if (waiting + arrived >= K)
            chain.refused[at] += space.rate[i] * t;
          else
            chain.waits[at] += space.rate[i] * (left + (waiting + arrived) * serviceTime * t);
        }
      }
    }
  }
}

// The weights from the reduced chain, level by level upwards: a state's
// weight times its way out is what flows into it from the states below
// (w(s) leave(s) = sum of w(j) a(j, s)). A level's weights are worked out
// in units of the level below and then scaled to a largest mantissa of 1;
// what comes from lower levels is summed per level and scaled once, so no
// level's weight leaves the range of a double.
bool levelBackSubstitution(const CountChain& chain, LevelWeights& weights) {
  const int size = chain.size, K = chain.capacity;
  weights.mantissa.assign(chain.states, 0.0);
  weights.exponent.assign(K, 0);
  std::vector<double>& w = weights.mantissa;
  for (int level = 0; level < K; ++level) {
    const int units = level > 0 ? weights.exponent[level - 1] : 0;
    const int first = level * size;
    for (int s = first; s < first + size; ++s) {
      if (s == 0) {
        w[0] = 1.0;
        continue;
      }
      const double* into = chain.matrix.data() + static_cast<std::size_t>(s) * chain.states;
      double sum = 0.0;
      for (int below = 0; below < level; ++below) {
        double part = 0.0;
        for (int j = below * size; j < (below + 1) * size; ++j) part += w[j] * into[j];
        if (part != 0.0) sum += std::ldexp(part, weights.exponent[below] - units);
      }
      for (int j = first; j < s; ++j) sum += w[j] * into[j];
      w[s] = sum / chain.leave[s];
    }
    const double largest = *std::max_element(w.begin() + first, w.begin() + first + size);
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    const int e = std::ilogb(largest);
    for (int s = first; s < first + size; ++s) w[s] = std::ldexp(w[s], -e);
    weights.exponent[level] = units + e;
  }
  weights.top = *std::max_element(weights.exponent.begin(), weights.exponent.end());
  weights.sum = 0.0;
  for (int level = 0; level < K; ++level) {
    double part = 0.0;
    for (int s = level * size; s < (level + 1) * size; ++s) part += w[s];
    weights.sum += std::ldexp(part, weights.exponent[level] - weights.top);
  }
  weights.probability.assign(chain.states, 0.0);
  for (int s = 0; s < chain.states; ++s)
    weights.probability[s] = std::ldexp(w[s], weights.exponent[s / size] - weights.top) / weights.sum;
  return true;
}

// In place: row s then holds column s (the chances into s) contiguously.
void transpose(std::vector<double>& matrix, int n) {
  for (int r = 0; r < n; ++r)
    for (int c = r + 1; c < n; ++c)
      std::swap(matrix[static_cast<std::size_t>(r) * n + c], matrix[static_cast<std::size_t>(c) * n + r]);
}

}  // namespace

double countChainStorage(int phaseStates, int capacity) {
  const double states = static_cast<double>(capacity) * phaseStates;
  return states * states + 12.0 * (capacity + 1.0) * phaseStates + 2.0 * phaseStates * phaseStates + 5.0 * states;
}

void buildCountChain(const PhaseSpace& space, int capacity, double serviceTime, const PoissonWeights& weights,
                     CountChain& chain) {
  const int n = space.sources, size = space.size;
  chain.capacity = capacity;
  chain.size = size;
  chain.states = capacity * size;
  chain.matrix.assign(static_cast<std::size_t>(chain.states) * chain.states, 0.0);
  chain.drain.assign(static_cast<std::size_t>(size) * size, 0.0);
  chain.refused.assign(static_cast<std::size_t>(n) * chain.states, 0.0);
  chain.waits.assign(static_cast<std::size_t>(n) * chain.states, 0.0);
  chain.lastPhase.assign(static_cast<std::size_t>(n) * size, 0.0);
  chain.terms = 0;

  ArrivalRecords records;
  makeCountRecords(n, capacity, records);
  std::vector<double> idleKernel;
  makeIdleKernel(space, idleKernel);
  ServiceTransient transient;
  std::vector<double> from, to;
  for (int p = 0; p < size; ++p) {
    solveServiceTransient(space, records, weights, p, true, transient, from, to);
    chain.terms = std::max(chain.terms, transient.terms);
    addTransitions(chain, p, transient, idleKernel);
    addServiceRewards(space, chain, serviceTime, p, transient);
  }
}

bool reduceCountChain(CountChain& chain, LevelWeights& weights, std::string& reason) {
  if (!eliminateStates(chain.matrix, chain.states, chain.leave)) {
    reason = "the chain of service starts falls apart in rounding at this device rate";
    return false;
  }
  transpose(chain.matrix, chain.states);
  if (!levelBackSubstitution(chain, weights)) {
    reason = "the chain of service starts falls apart in rounding at this device rate";
    return false;
  }
  return true;
}

void countCycleTotals(const PhaseSpace& space, const CountChain& chain, const LevelWeights& weights,
                      double serviceTime, CycleTotals& totals) {
  const int size = chain.size, states = chain.states;
  const std::vector<double>& pi = weights.probability;
  totals = CycleTotals{};
  totals.states = states;
  totals.terms = chain.terms;
  std::vector<double> drained(size, 0.0);
  for (int p = 0; p < size; ++p) {
    totals.emptyStart += pi[p];
    for (int q = 0; q < size; ++q) drained[q] += pi[p] * chain.drain[static_cast<std::size_t>(p) * size + q];
  }
  IdlePeriod idle;
  solveIdlePeriod(space, drained, idle);
  totals.idle = idle.length;
  totals.length = serviceTime + idle.length;
  for (int i = 0; i < space.sources; ++i) {
    double r = 0.0, w = 0.0, last = 0.0;
    for (int s = 0; s < states; ++s) {
      r += pi[s] * chain.refused[static_cast<std::size_t>(i) * states + s];
      w += pi[s] * chain.waits[static_cast<std::size_t>(i) * states + s];
      last += pi[s] * chain.lastPhase[static_cast<std::size_t>(i) * size + s % size];
    }
    for (int p = 0; p < size; ++p)
      if (inLastPhase(space, p, i)) last += idle.time[p];
    totals.refused[i] = r;
    totals.waiting[i] = w;
    totals.lastPhase[i] = last;
  }
}
