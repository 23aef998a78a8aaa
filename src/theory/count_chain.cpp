// The first-in first-out buffer: the embedded chain over (count, phase
// state) with the waits of the requests that arrive in each service.
#include "theory/count_chain.h"

#include <algorithm>
#include <vector>

#include "theory/idle_period.h"
#include "theory/service_transient.h"
#include "theory/state_reduction.h"

double countChainStorage(int phaseStates, int capacity) {
  const double states = static_cast<double>(capacity) * phaseStates;
  return states * states + 12.0 * (capacity + 1.0) * phaseStates + 2.0 * phaseStates * phaseStates;
}

bool solveCountChain(const PhaseSpace& space, int capacity, double serviceTime,
                     const PoissonWeights& weights, CycleTotals& totals, std::string& reason) {
  const int n = space.sources;
  const int size = space.size;
  const int K = capacity;
  const int states = K * size;
  auto cell = [&](int count, int p) { return static_cast<std::size_t>(count) * size + p; };

  ArrivalRecords records;
  makeCountRecords(n, K, records);
  std::vector<double> idleKernel;
  makeIdleKernel(space, idleKernel);

  std::vector<double> matrix(static_cast<std::size_t>(states) * states, 0.0);
  std::vector<double> drain(static_cast<std::size_t>(size) * size, 0.0);
  // Per (source i, waiting n, start phase p): refusals and the waits of the
  // accepted requests in one service; per (i, p): time in the last phase.
  std::vector<double> refused(static_cast<std::size_t>(n) * states, 0.0);
  std::vector<double> waits(static_cast<std::size_t>(n) * states, 0.0);
  std::vector<double> lastPhase(static_cast<std::size_t>(n) * size, 0.0);

  ServiceTransient transient;
  std::vector<double> from, to;
  for (int p = 0; p < size; ++p) {
    solveServiceTransient(space, records, weights, p, true, transient, from, to);
    for (int q = 0; q < size; ++q) drain[static_cast<std::size_t>(p) * size + q] = transient.end[cell(0, q)];
    for (int waiting = 0; waiting < K; ++waiting) {
      double* row = matrix.data() + cell(waiting, p) * states;
      for (int arrived = 0; arrived <= K; ++arrived) {
        const int atEnd = std::min(waiting + arrived, K);
        for (int q = 0; q < size; ++q) {
          const double x = transient.end[cell(arrived, q)];
          if (x == 0.0) continue;
          if (atEnd == 0) {
            for (int t = 0; t < size; ++t) row[cell(0, t)] += x * idleKernel[static_cast<std::size_t>(q) * size + t];
          } else {
            row[cell(atEnd - 1, q)] += x;
          }
        }
      }
    }
    // A request of source i arrives when i leaves its last phase (rate
    // rate_i); it is refused when the buffer is full, and otherwise waits
    // the rest of this service plus one service per request ahead of it.
    for (int i = 0; i < n; ++i) {
      for (int q = 0; q < size; ++q) {
        if (!inLastPhase(space, q, i)) continue;
        for (int arrived = 0; arrived <= K; ++arrived) {
          const double t = transient.time[cell(arrived, q)];
          const double left = transient.remaining[cell(arrived, q)];
          lastPhase[static_cast<std::size_t>(i) * size + p] += t;
          for (int waiting = 0; waiting < K; ++waiting) {
            const std::size_t at = static_cast<std::size_t>(i) * states + cell(waiting, p);
            if (waiting + arrived >= K)
              refused[at] += space.rate[i] * t;
            else
              waits[at] += space.rate[i] * (left + (waiting + arrived) * serviceTime * t);
          }
        }
      }
    }
  }
  transient = ServiceTransient{};

  std::vector<double> weight;
  if (!reduceStates(matrix, states, weight)) {
    reason = "the chain of service starts falls apart in rounding at this device rate";
    return false;
  }
  matrix = {};

  totals = CycleTotals{};
  totals.states = states;
  std::vector<double> drained(size, 0.0);
  for (int p = 0; p < size; ++p) {
    totals.emptyStart += weight[cell(0, p)];
    for (int q = 0; q < size; ++q) drained[q] += weight[cell(0, p)] * drain[static_cast<std::size_t>(p) * size + q];
  }
  IdlePeriod idle;
  solveIdlePeriod(space, drained, idle);
  totals.idle = idle.length;
  totals.length = serviceTime + idle.length;
  for (int i = 0; i < n; ++i) {
    double r = 0.0, w = 0.0, last = 0.0;
    for (int s = 0; s < states; ++s) {
      r += weight[s] * refused[static_cast<std::size_t>(i) * states + s];
      w += weight[s] * waits[static_cast<std::size_t>(i) * states + s];
      last += weight[s] * lastPhase[static_cast<std::size_t>(i) * size + s % size];
    }
    for (int p = 0; p < size; ++p)
      if (inLastPhase(space, p, i)) last += idle.time[p];
    totals.refused[i] = r;
    totals.waiting[i] = w;
    totals.lastPhase[i] = last;
  }
  return true;
}
