// The exact solution where its values are tiny, against the same model
// worked out here on another road: the chain of service starts over the
// whole buffer (every waiting request's source, in order, for either
// order of service) and the phase state, its one-service transient summed
// over a fixed, generous number of steps, and the chain solved by state
// reduction, all in long double. A fast device fills the buffer in one
// service with a chance of 1e-30 and less, and that decides P: a series cut
// where its absolute tail is small loses P entirely, and here it must keep
// 1e-10 of every P and M.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "theory/exact_solution.h"

namespace {

using Real = long double;

struct Reference {
  Real P[3];
  Real M[3];
};

// The model written out: sources on, their phases as one number in mixed
// radix, every buffer content as a string of source digits.
struct Written {
  int n = 0, shape = 0, size = 1, capacity = 0;
  int source[3];
  Real rate[3];
  Real total = 0;
  bool lifo = true;
  std::vector<std::string> words;  // the arrival records: every word of length 0..capacity
  std::map<std::string, int> index;

  int digit(int p, int i) const {
    for (int k = 0; k < i; ++k) p /= shape;
    return p % shape;
  }
  int power(int i) const {
    int x = 1;
    for (int k = 0; k < i; ++k) x *= shape;
    return x;
  }
};

Written writeOut(const TextbookModel& model) {
  Written w;
  for (int k = 1; k <= 3; ++k)
    if (model.sourceRate[k] > 0) {
      w.source[w.n] = k;
      w.rate[w.n] = model.sourceRate[k];
      w.total += model.sourceRate[k];
      ++w.n;
    }
  w.shape = model.shape;
  for (int i = 0; i < w.n; ++i) w.size *= w.shape;
  w.capacity = model.capacity;
  w.lifo = model.order == QueueOrder::lifo;
  std::vector<std::string> level = {""};
  for (int l = 0; l <= w.capacity; ++l) {
    std::vector<std::string> next;
    for (const std::string& s : level) {
      w.index[s] = static_cast<int>(w.words.size());
      w.words.push_back(s);
      for (int i = 0; i < w.n; ++i) next.push_back(s + static_cast<char>('0' + i));
    }
    level = next;
  }
  return w;
}

// One service begun in phase state p with nothing recorded: the chance of
// each (arrival word, phase) at its end and the time spent in each, by
// uniformization over `terms` steps.
void serviceTransient(const Written& w, Real D, int p, int terms, std::vector<Real>& end, std::vector<Real>& time) {
  const int records = static_cast<int>(w.words.size());
  const Real mean = w.total * D;
  std::vector<Real> point(terms + 200);
  point[0] = std::exp(-mean);
  for (std::size_t j = 1; j < point.size(); ++j) point[j] = point[j - 1] * mean / j;
  std::vector<Real> v(static_cast<std::size_t>(records) * w.size, 0), next(v.size());
  end.assign(v.size(), 0);
  time.assign(v.size(), 0);
  v[p] = 1;
  for (int j = 0; j < terms; ++j) {
    Real above = 0;  // P(N > j)
    for (std::size_t i = j + 1; i < point.size(); ++i) above += point[i];
    for (std::size_t s = 0; s < v.size(); ++s) {
      end[s] += point[j] * v[s];
      time[s] += above / w.total * v[s];
    }
    std::fill(next.begin(), next.end(), 0);
    for (int r = 0; r < records; ++r)
      for (int q = 0; q < w.size; ++q) {
        const Real x = v[static_cast<std::size_t>(r) * w.size + q];
        if (x == 0) continue;
        for (int i = 0; i < w.n; ++i) {
          const Real moved = x * w.rate[i] / w.total;
          const int d = w.digit(q, i);
          if (d + 1 < w.shape) {
            next[static_cast<std::size_t>(r) * w.size + q + w.power(i)] += moved;
          } else {
            const std::string& word = w.words[r];
            const int to = static_cast<int>(word.size()) < w.capacity ? w.index.at(word + static_cast<char>('0' + i)) : r;
            next[static_cast<std::size_t>(to) * w.size + q - d * w.power(i)] += moved;
          }
        }
      }
    v.swap(next);
  }
}

// The idle device from phase state q: where the next service starts and
// how long it waits, stepping phases until the first arrival.
void idleFrom(const Written& w, int q, std::vector<Real>& start, Real& length) {
  std::vector<Real> visits(w.size, 0);
  start.assign(w.size, 0);
  length = 0;
  visits[q] = 1;
  for (int p = 0; p < w.size; ++p) {  // no arrival only raises phase digits
    if (visits[p] == 0) continue;
    length += visits[p] / w.total;
    for (int i = 0; i < w.n; ++i) {
      const Real moved = visits[p] * w.rate[i] / w.total;
      const int d = w.digit(p, i);
      if (d + 1 < w.shape)
        visits[p + w.power(i)] += moved;
      else
        start[p - d * w.power(i)] += moved;
    }
  }
}

Reference solveWrittenOut(const TextbookModel& model, int terms) {
  const Written w = writeOut(model);
  const Real D = 1.0L / model.deviceRate;
  const int size = w.size, K = w.capacity;
  int waitingWords = 0;  // words shorter than the capacity come first
  while (waitingWords < static_cast<int>(w.words.size()) && static_cast<int>(w.words[waitingWords].size()) < K)
    ++waitingWords;
  const int states = waitingWords * size;
  std::vector<Real> matrix(static_cast<std::size_t>(states) * states, 0);
  std::vector<Real> refused(static_cast<std::size_t>(states) * w.n, 0), waiting(refused), idle(states, 0);
  std::vector<std::vector<Real>> idleStart(size);
  std::vector<Real> idleLength(size);
  for (int q = 0; q < size; ++q) idleFrom(w, q, idleStart[q], idleLength[q]);

  std::vector<Real> end, time;
  for (int p = 0; p < size; ++p) {
    serviceTransient(w, D, p, terms, end, time);
    for (int b = 0; b < waitingWords; ++b) {
      const std::string& held = w.words[b];
      const int s = b * size + p;
      for (std::size_t r = 0; r < w.words.size(); ++r) {
        const std::string buffer = held + w.words[r].substr(0, K - held.size());
        for (int q = 0; q < size; ++q) {
          const Real e = end[r * size + q], t = time[r * size + q];
          for (int i = 0; i < w.n; ++i) {
            int count = 0;
            for (char c : buffer) count += c - '0' == i;
            waiting[static_cast<std::size_t>(s) * w.n + i] += t * count;
            if (held.size() + w.words[r].size() >= static_cast<std::size_t>(K) && w.digit(q, i) == w.shape - 1)
              refused[static_cast<std::size_t>(s) * w.n + i] += w.rate[i] * t;
          }
          if (buffer.empty()) {
            idle[s] += e * idleLength[q];
            for (int t2 = 0; t2 < size; ++t2) matrix[static_cast<std::size_t>(s) * states + t2] += e * idleStart[q][t2];
          } else {
            const std::string left = w.lifo ? buffer.substr(0, buffer.size() - 1) : buffer.substr(1);
            matrix[static_cast<std::size_t>(s) * states + w.index.at(left) * size + q] += e;
          }
        }
      }
    }
  }
  // State reduction (no subtraction), then back-substitution.
  auto at = [&](int r, int c) -> Real& { return matrix[static_cast<std::size_t>(r) * states + c]; };
  std::vector<Real> leave(states, 0), pi(states, 0);
  for (int i = states - 1; i >= 1; --i) {
    for (int k = 0; k < i; ++k) leave[i] += at(i, k);
    for (int j = 0; j < i; ++j) {
      if (at(j, i) == 0) continue;
      const Real f = at(j, i) / leave[i];
      for (int k = 0; k < i; ++k)
        if (at(i, k) != 0) at(j, k) += f * at(i, k);
    }
  }
  pi[0] = 1;
  Real sum = 1;
  for (int i = 1; i < states; ++i) {
    for (int j = 0; j < i; ++j) pi[i] += pi[j] * at(j, i);
    pi[i] /= leave[i];
    sum += pi[i];
  }
  Real cycle = D;
  for (int s = 0; s < states; ++s) cycle += pi[s] / sum * idle[s];
  Reference out{};
  for (int i = 0; i < w.n; ++i) {
    Real r = 0, l = 0;
    for (int s = 0; s < states; ++s) {
      r += pi[s] / sum * refused[static_cast<std::size_t>(s) * w.n + i];
      l += pi[s] / sum * waiting[static_cast<std::size_t>(s) * w.n + i];
    }
    const Real arrivals = w.rate[i] / w.shape;
    out.P[w.source[i] - 1] = r / cycle / arrivals;
    out.M[w.source[i] - 1] = l / cycle / arrivals;
  }
  return out;
}

TEST(ExactSolutionTinyValues, KeepTheirRelativeAccuracyAtFastDevices) {
  const struct {
    const char* what;
    TextbookModel model;
  } kCases[] = {
      {"default sources at 400", defaultTextbookModel(400)},
      {"default sources at 1000", defaultTextbookModel(1000)},
      {"default sources at 3000", defaultTextbookModel(3000)},
      {"default sources at 10^4", defaultTextbookModel(1e4)},
      {"default sources at 10^4, first-in first-out", {{{100, 101, 92}}, 1e4, 3, 4, QueueOrder::fifo}},
      {"every source at 1e-9, device rate 50", {{{1e-9, 1e-9, 1e-9}}, 50, 3, 4, QueueOrder::lifo}},
      {"two sources, two phases, three places, at 10^4", {{{300, 0, 150}}, 1e4, 2, 3, QueueOrder::lifo}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ExactSolution s;
    solveTextbookModel(c.model, s);
    ASSERT_TRUE(s.solved) << s.reason;
    const Reference ref = solveWrittenOut(c.model, 60);
    for (int k = 1; k <= 3; ++k) {
      if (c.model.sourceRate[k] == 0) continue;
      const double P = static_cast<double>(ref.P[k - 1]), M = static_cast<double>(ref.M[k - 1]);
      EXPECT_NEAR(s.P[k], P, 1e-10 * P) << "P" << k;
      EXPECT_NEAR(s.M[k], M, 1e-10 * M) << "M" << k;
      EXPECT_FALSE(s.underflowP[k] || s.underflowM[k]);
    }
  }
}

}  // namespace
