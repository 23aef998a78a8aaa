// The last-in first-out chain, reduced block by block over word lengths
// (and the count chain with the places of the buffer), against the same
// chain written out state by state (every word as a
// string, every transition and reward counted from its labels) and reduced
// as one dense matrix. Slow devices are included, where the chain nearly
// falls apart and a lost small probability shows at once in the M values.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "theory/exact_solution.h"
#include "theory/idle_period.h"
#include "theory/phase_space.h"
#include "theory/poisson_weights.h"
#include "theory/service_transient.h"
#include "theory/state_reduction.h"

namespace {

struct Written {
  double P[3];
  double L[3];
};

int countOf(const std::string& word, int label) {
  int count = 0;
  for (char c : word) count += c - '0' == label;
  return count;
}

// The chain over (word of labels waiting at a service start, phase state).
Written solveWrittenOut(const TextbookModel& model) {
  PhaseSpace space;
  makePhaseSpace(model, space);
  const int n = space.sources, size = space.size, K = model.capacity;
  const double D = 1.0 / model.deviceRate;
  PoissonWeights weights;
  computePoissonWeights(space.total, D, weights);
  ArrivalRecords records;
  makeWordRecords(n, K, records);

  // The arrivals' labels behind each record, from the records themselves.
  std::vector<std::string> arrivals(records.count);
  for (int r = 0; r < records.count; ++r)
    for (int i = 0; i < n; ++i) {
      const int next = records.append[r * n + i];
      if (next != r) arrivals[next] = arrivals[r] + static_cast<char>('0' + i);
    }
  std::map<std::string, int> index;
  std::vector<std::string> words;
  for (const std::string& a : arrivals)
    if (static_cast<int>(a.size()) < K) {
      index[a] = static_cast<int>(words.size());
      words.push_back(a);
    }
  const int states = static_cast<int>(words.size()) * size;
  std::vector<double> matrix(static_cast<std::size_t>(states) * states, 0.0);
  std::vector<double> refused(static_cast<std::size_t>(states) * n, 0.0), waiting(refused);
  std::vector<double> drain(static_cast<std::size_t>(size) * size), idleKernel;
  makeIdleKernel(space, idleKernel);

  ServiceTransient transient;
  std::vector<double> from, to;
  for (int p = 0; p < size; ++p) {
    solveServiceTransient(space, records, weights, p, false, transient, from, to);
    for (int q = 0; q < size; ++q) drain[p * size + q] = transient.end[q];
    for (const std::string& w : words) {
      const int state = index[w] * size + p;
      const std::size_t free = K - w.size();
      for (int i = 0; i < n; ++i) waiting[state * n + i] = D * countOf(w, i);
      for (int u = 0; u < records.count; ++u) {
        const std::string buffer = w + arrivals[u].substr(0, free);
        for (int q = 0; q < size; ++q) {
          const double end = transient.end[u * size + q];
          const double time = transient.time[u * size + q];
          if (buffer.empty()) {
            for (int t = 0; t < size; ++t) matrix[static_cast<std::size_t>(state) * states + t] += end * idleKernel[q * size + t];
          } else {
            const int next = index[buffer.substr(0, buffer.size() - 1)] * size + q;
            matrix[static_cast<std::size_t>(state) * states + next] += end;
          }
          for (int i = 0; i < n; ++i) {
            waiting[state * n + i] += time * countOf(buffer, i) - time * countOf(w, i);
            if (arrivals[u].size() >= free && phaseOf(space, q, i) == space.shape - 1)
              refused[state * n + i] += space.rate[i] * time;
          }
        }
      }
    }
  }
  std::vector<double> weight;
  EXPECT_TRUE(reduceStates(matrix, states, weight));
  std::vector<double> drained(size, 0.0);
  for (int p = 0; p < size; ++p)
    for (int q = 0; q < size; ++q) drained[q] += weight[p] * drain[p * size + q];  // the empty word is state 0..size-1
  IdlePeriod idle;
  solveIdlePeriod(space, drained, idle);
  const double cycle = D + idle.length;
  Written out{};
  for (int i = 0; i < n; ++i) {
    double r = 0.0, w = 0.0;
    for (int s = 0; s < states; ++s) {
      r += weight[s] * refused[s * n + i];
      w += weight[s] * waiting[s * n + i];
    }
    const int k = space.source[i] - 1;
    out.P[k] = r / cycle / (space.rate[i] / space.shape);
    out.L[k] = w / cycle;
  }
  return out;
}

TEST(WordChain, BlockReductionMatchesTheChainWrittenOut) {
  const struct {
    const char* what;
    TextbookModel model;
  } kCases[] = {
      {"default sources at 10: nearly falls apart", defaultTextbookModel(10)},
      {"default sources at 50", defaultTextbookModel(50)},
      {"two phases, three places, slow device", {{{60, 30, 45}}, 2, 2, 3, QueueOrder::lifo}},
      {"two sources, five places", {{{40, 0, 25}}, 30, 2, 5, QueueOrder::lifo}},
      {"one place", {{{100, 101, 92}}, 40, 3, 1, QueueOrder::lifo}},
  };
  for (const auto& c : kCases) {
    const Written w = solveWrittenOut(c.model);
    for (ExactMethod method : {ExactMethod::words, ExactMethod::counts}) {
      SCOPED_TRACE(testing::Message() << c.what << (method == ExactMethod::words ? ", by words" : ", by places"));
      ExactSolution s;
      solveTextbookModel(c.model, s, method);
      ASSERT_TRUE(s.solved) << s.reason;
      for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(s.P[k], w.P[k - 1], 1e-11 * w.P[k - 1]) << "P" << k;
        EXPECT_NEAR(s.L[k], w.L[k - 1], 1e-11 * w.L[k - 1]) << "L" << k;
      }
    }
  }
}

// The count chain with the places of the buffer against the word chain,
// over capacities 1 to 8, shapes, slow and fast devices and sources off:
// every P and M to 1e-10.
TEST(WordChain, AgreesWithThePlacesOfTheBuffer) {
  const struct {
    const char* what;
    TextbookModel model;
  } kCases[] = {
      {"one place", {{{100, 101, 92}}, 60, 3, 1, QueueOrder::lifo}},
      {"two places, slow device near the limit", {{{100, 101, 92}}, 293.0 / 499.0, 3, 2, QueueOrder::lifo}},
      {"three places, fast device", {{{100, 101, 92}}, 2000, 3, 3, QueueOrder::lifo}},
      {"five places", {{{100, 101, 92}}, 80, 3, 5, QueueOrder::lifo}},
      {"six places, heavy load", {{{100, 101, 92}}, 40, 3, 6, QueueOrder::lifo}},
      {"eight places, two phases", {{{60, 30, 45}}, 50, 2, 8, QueueOrder::lifo}},
      {"seven places, Poisson sources, slow device", {{{30, 40, 20}}, 3, 1, 7, QueueOrder::lifo}},
      {"four places, five phases, source 1 off", {{{0, 150, 120}}, 45, 5, 4, QueueOrder::lifo}},
      {"five places, very unequal sources", {{{5, 400, 40}}, 70, 3, 5, QueueOrder::lifo}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ExactSolution byWords, byPlaces;
    solveTextbookModel(c.model, byWords, ExactMethod::words);
    solveTextbookModel(c.model, byPlaces, ExactMethod::counts);
    ASSERT_TRUE(byWords.solved) << byWords.reason;
    ASSERT_TRUE(byPlaces.solved) << byPlaces.reason;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_NEAR(byPlaces.P[k], byWords.P[k], 1e-10 * byWords.P[k]) << "P" << k;
      EXPECT_NEAR(byPlaces.M[k], byWords.M[k], 1e-10 * byWords.M[k]) << "M" << k;
    }
  }
}

}  // namespace
