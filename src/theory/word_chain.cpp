// The last-in first-out buffer: the embedded chain over (word, phase
// state), built from one service transient per phase state and reduced
// length by length on blocks of phase states.
#include "theory/word_chain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "theory/idle_period.h"
#include "theory/service_transient.h"
#include "theory/state_reduction.h"

namespace {

// Words of length 0..capacity, numbered as the word records are: the
// words of length l are offset[l] .. offset[l] + power[l] - 1, and the
// word with index x within its length has the parent offset[l-1] + x / n
// (without its last label) and the last label x % n.
struct WordTree {
  int letters;
  std::vector<int> offset;  // l = 0..capacity + 1
  std::vector<int> power;   // letters ^ l
  std::vector<int> length;  // per word
};

void makeWordTree(int letters, int capacity, WordTree& tree) {
  tree.letters = letters;
  tree.offset.assign(capacity + 2, 0);
  tree.power.assign(capacity + 2, 1);
  for (int l = 0; l <= capacity; ++l) {
    tree.power[l + 1] = tree.power[l] * letters;
    tree.offset[l + 1] = tree.offset[l] + tree.power[l];
  }
  tree.length.assign(tree.offset[capacity + 1], 0);
  for (int l = 0; l <= capacity; ++l)
    for (int x = 0; x < tree.power[l]; ++x) tree.length[tree.offset[l] + x] = l;
}

int parentOf(const WordTree& tree, int word) {
  const int l = tree.length[word];
  return tree.offset[l - 1] + (word - tree.offset[l]) / tree.letters;
}

// The blocks of the chain, phase state to phase state (size x size each):
// block(r, x) takes a word w with r free places to w x; x runs over the
// words shorter than r. It starts as the one-service chance and gathers
// the paths through longer words as they are reduced.
struct Blocks {
  int size;
  std::vector<int> base;  // first block of each r = 1..capacity
  std::vector<double> data;
  double* at(int r, int x) { return data.data() + static_cast<std::size_t>(base[r] + x) * size * size; }
};

// Per phase state at a service start, what the service brings for every
// number r of free places: refusals and the waiting integral per source,
// indexed ((i * (capacity + 1) + r) * size + p).
struct ServiceRewards {
  std::vector<double> refused;
  std::vector<double> waiting;
  std::vector<double> lastPhase;  // (i * size + p): time in the last phase
};

// One row (start phase p) of every block, of the drain block and of the
// service rewards, from the service transient started in p.
void addServiceRows(const PhaseSpace& space, const WordTree& tree, const ArrivalRecords& records,
                    int capacity, int p, const ServiceTransient& transient, Blocks& blocks,
                    std::vector<double>& drain, ServiceRewards& rewards, std::vector<double>& cum) {
  const int n = space.sources;
  const int size = space.size;
  const int words = records.count;

  // cum[u]: the chance that the arrivals began with the labels u.
  cum = transient.end;
  for (int u = words - 1; u >= 1; --u) {
    double* to = cum.data() + static_cast<std::size_t>(parentOf(tree, u)) * size;
    const double* from = cum.data() + static_cast<std::size_t>(u) * size;
    for (int q = 0; q < size; ++q) to[q] += from[q];
  }
  // From a word with r free places the buffer takes the first r arrivals;
  // the device takes the last of them, so x c (fewer than r labels: exactly
  // those arrived; r labels: at least those) leads to w x.
  for (int r = 1; r <= capacity; ++r) {
    for (int x = 0; x < records.atMost[r - 1]; ++x) {
      double* row = blocks.at(r, x) + static_cast<std::size_t>(p) * size;
      const bool exact = tree.length[x] + 1 < r;
      const std::vector<double>& source = exact ? transient.end : cum;
      for (int c = 0; c < n; ++c) {
        const double* from = source.data() + static_cast<std::size_t>(records.append[x * n + c]) * size;
        for (int q = 0; q < size; ++q) row[q] += from[q];
      }
    }
  }
  for (int q = 0; q < size; ++q) drain[static_cast<std::size_t>(p) * size + q] = transient.end[q];

  // Time per length of the arrivals' word: in total and in source i's last
  // phase; and timeFrom[v]: the time while the arrivals began with v.
  std::vector<double> timeFrom(words, 0.0);
  std::vector<double> lastByLength(static_cast<std::size_t>(capacity + 1) * n, 0.0);
  for (int u = 0; u < words; ++u) {
    const double* t = transient.time.data() + static_cast<std::size_t>(u) * size;
    double sum = 0.0;
    for (int q = 0; q < size; ++q) sum += t[q];
    timeFrom[u] = sum;
    for (int i = 0; i < n; ++i) {
      double last = 0.0;
      for (int q = 0; q < size; ++q)
        if (inLastPhase(space, q, i)) last += t[q];
      lastByLength[static_cast<std::size_t>(tree.length[u]) * n + i] += last;
    }
  }
  for (int u = words - 1; u >= 1; --u) timeFrom[parentOf(tree, u)] += timeFrom[u];
  // The i-labels among the first r arrivals, integrated over the service:
  // the time while the arrivals began with a word v ending in i, |v| <= r.
  std::vector<double> endingIn(static_cast<std::size_t>(capacity + 1) * n, 0.0);
  for (int u = 1; u < words; ++u)
    endingIn[static_cast<std::size_t>(tree.length[u]) * n + (u - tree.offset[tree.length[u]]) % n] += timeFrom[u];

  for (int i = 0; i < n; ++i) {
    double inLastPhase = 0.0;
    for (int l = 0; l <= capacity; ++l) inLastPhase += lastByLength[static_cast<std::size_t>(l) * n + i];
    rewards.lastPhase[static_cast<std::size_t>(i) * size + p] = inLastPhase;
    double fullFrom = 0.0;  // time in the last phase with at least r arrivals
    for (int r = capacity; r >= 1; --r) {
      fullFrom += lastByLength[static_cast<std::size_t>(r) * n + i];
      rewards.refused[(static_cast<std::size_t>(i) * (capacity + 1) + r) * size + p] = space.rate[i] * fullFrom;
    }
    double labels = 0.0;
    for (int r = 1; r <= capacity; ++r) {
      labels += endingIn[static_cast<std::size_t>(r) * n + i];
      rewards.waiting[(static_cast<std::size_t>(i) * (capacity + 1) + r) * size + p] = labels;
    }
  }
}

// The chain as the steps below leave it.
struct WordChain {
  int capacity;
  ArrivalRecords records;
  WordTree tree;
  Blocks blocks;
  std::vector<double> drain;  // size x size: a service begun in p that sees no arrival ends in q
  ServiceRewards rewards;
  std::vector<double> leave;  // (d * size + i): the way out of phase state i of a word of length d
  std::vector<double> weight; // per (word shorter than the capacity, phase state), summing to 1
  int terms;
};

constexpr const char* kFallsApart = "the chain of service starts falls apart in rounding at this device rate";

// Step 1: one service transient per phase state gives a row of every block,
// of the drain block and of the rewards; the idle period closes the empty
// word's block to itself.
void buildWordBlocks(const PhaseSpace& space, const PoissonWeights& weights, WordChain& chain) {
  const int n = space.sources, size = space.size, K = chain.capacity;
  const std::size_t block = static_cast<std::size_t>(size) * size;
  makeWordRecords(n, K, chain.records);
  makeWordTree(n, K, chain.tree);
  Blocks& blocks = chain.blocks;
  blocks.size = size;
  blocks.base.assign(K + 1, 0);
  int count = 0;
  for (int r = 1; r <= K; ++r) {
    blocks.base[r] = count;
    count += chain.records.atMost[r - 1];
  }
  blocks.data.assign(static_cast<std::size_t>(count) * block, 0.0);
  chain.drain.assign(block, 0.0);
  ServiceRewards& rewards = chain.rewards;
  rewards.refused.assign(static_cast<std::size_t>(n) * (K + 1) * size, 0.0);
  rewards.waiting.assign(static_cast<std::size_t>(n) * (K + 1) * size, 0.0);
  rewards.lastPhase.assign(static_cast<std::size_t>(n) * size, 0.0);

  ServiceTransient transient;
  std::vector<double> from, to, cum;
  chain.terms = 0;
  for (int p = 0; p < size; ++p) {
    solveServiceTransient(space, chain.records, weights, p, false, transient, from, to);
    chain.terms = std::max(chain.terms, transient.terms);
    addServiceRows(space, chain.tree, chain.records, K, p, transient, blocks, chain.drain, rewards, cum);
  }

  // The empty word: after a service that left the buffer empty, the idle
  // period leads to the next service start with the buffer empty again.
  std::vector<double> idleKernel;
  makeIdleKernel(space, idleKernel);
  double* self = blocks.at(K, 0);
  for (int p = 0; p < size; ++p)
    for (int q = 0; q < size; ++q) {
      const double d = chain.drain[static_cast<std::size_t>(p) * size + q];
      if (d == 0.0) continue;
      for (int t = 0; t < size; ++t) self[static_cast<std::size_t>(p) * size + t] += d * idleKernel[static_cast<std::size_t>(q) * size + t];
    }
}

// Step 2: reduction, longest words first. Words of length d: the block to
// themselves is block(K - d, empty), to their parent the drain block;
// every ancestor of length e reaches them through block(K - e, x) with
// |x| = d - e, and its path through them lands on its block to the
// parent, block(K - e, x without its last label).
bool reduceByLength(const PhaseSpace& space, WordChain& chain) {
  const int size = space.size, K = chain.capacity;
  const WordTree& tree = chain.tree;
  Blocks& blocks = chain.blocks;
  chain.leave.assign(static_cast<std::size_t>(K) * size, 0.0);
  std::vector<double> down;
  std::vector<std::pair<double*, double*>> into;
  for (int d = K - 1; d >= 1; --d) {
    double* self = blocks.at(K - d, 0);
    down = chain.drain;
    into.clear();
    for (int e = 0; e < d; ++e) {
      const int l = d - e;
      for (int x = 0; x < tree.power[l]; ++x) {
        const int word = tree.offset[l] + x;
        into.emplace_back(blocks.at(K - e, word), blocks.at(K - e, parentOf(tree, word)));
      }
    }
    for (int i = 0; i < size; ++i) {
      const double* selfRow = self + static_cast<std::size_t>(i) * size;
      const double* downRow = down.data() + static_cast<std::size_t>(i) * size;
      double out = 0.0;
      for (int k = i + 1; k < size; ++k) out += selfRow[k];
      for (int k = 0; k < size; ++k) out += downRow[k];
      if (!(out > 0.0) || !std::isfinite(out)) return false;
      chain.leave[static_cast<std::size_t>(d) * size + i] = out;
      for (int j = i + 1; j < size; ++j) {
        double* row = self + static_cast<std::size_t>(j) * size;
        if (row[i] == 0.0) continue;
        const double f = row[i] / out;
        double* rowDown = down.data() + static_cast<std::size_t>(j) * size;
        for (int k = i + 1; k < size; ++k) row[k] += f * selfRow[k];
        for (int k = 0; k < size; ++k) rowDown[k] += f * downRow[k];
      }
      for (const auto& [x, parent] : into) {
        for (int m = 0; m < size; ++m) {
          double* row = x + static_cast<std::size_t>(m) * size;
          if (row[i] == 0.0) continue;
          const double f = row[i] / out;
          double* rowParent = parent + static_cast<std::size_t>(m) * size;
          for (int k = i + 1; k < size; ++k) row[k] += f * selfRow[k];
          for (int k = 0; k < size; ++k) rowParent[k] += f * downRow[k];
        }
      }
    }
  }
  return true;
}

// Step 3: the empty word alone is left, its phase states a chain of their
// own; then back-substitution, shortest words first: a word's weight comes
// from its ancestors through the blocks as the reduction left them, then
// from its own phase states taken out after each one.
bool fillBackWeights(const PhaseSpace& space, WordChain& chain) {
  const int size = space.size, K = chain.capacity;
  const std::size_t block = static_cast<std::size_t>(size) * size;
  const WordTree& tree = chain.tree;
  Blocks& blocks = chain.blocks;
  std::vector<double> root(blocks.at(K, 0), blocks.at(K, 0) + block);
  std::vector<double> rootWeights;
  if (!reduceStates(root, size, rootWeights)) return false;

  const int stored = chain.records.atMost[K - 1];
  std::vector<double>& weight = chain.weight;
  weight.assign(static_cast<std::size_t>(stored) * size, 0.0);
  std::copy(rootWeights.begin(), rootWeights.end(), weight.begin());
  std::vector<double> incoming(size);
  for (int d = 1; d < K; ++d) {
    const double* self = blocks.at(K - d, 0);
    const double* leaveD = chain.leave.data() + static_cast<std::size_t>(d) * size;
    for (int x = 0; x < tree.power[d]; ++x) {
      std::fill(incoming.begin(), incoming.end(), 0.0);
      for (int e = 0; e < d; ++e) {
        const int l = d - e;
        const int ancestor = tree.offset[e] + x / tree.power[l];
        const int rest = tree.offset[l] + x % tree.power[l];
        const double* b = blocks.at(K - e, rest);
        const double* from = weight.data() + static_cast<std::size_t>(ancestor) * size;
        for (int m = 0; m < size; ++m) {
          if (from[m] == 0.0) continue;
          const double* row = b + static_cast<std::size_t>(m) * size;
          for (int i = 0; i < size; ++i) incoming[i] += from[m] * row[i];
        }
      }
      double* own = weight.data() + static_cast<std::size_t>(tree.offset[d] + x) * size;
      for (int i = size - 1; i >= 0; --i) {
        double sum = incoming[i];
        for (int j = i + 1; j < size; ++j) sum += own[j] * self[static_cast<std::size_t>(j) * size + i];
        own[i] = sum / leaveD[i];
      }
    }
    // A length is at most about e^500 times more likely than the one
    // before it; keep the largest weight at 1 so that nothing overflows.
    const std::size_t done = static_cast<std::size_t>(tree.offset[d + 1]) * size;
    const double largest = *std::max_element(weight.begin(), weight.begin() + static_cast<std::ptrdiff_t>(done));
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    for (std::size_t s = 0; s < done; ++s) weight[s] /= largest;
  }
  double sum = 0.0;
  for (double w : weight) sum += w;
  for (double& w : weight) w /= sum;
  return true;
}

// Step 4: what a cycle brings, by the length d of the word at the service
// start (free places K - d) and its phase state, plus the labels already
// waiting.
void wordCycleTotals(const PhaseSpace& space, const WordChain& chain, double serviceTime, CycleTotals& totals) {
  const int n = space.sources, size = space.size, K = chain.capacity;
  const WordTree& tree = chain.tree;
  const std::vector<double>& weight = chain.weight;
  const int stored = chain.records.atMost[K - 1];
  std::vector<double> byLength(static_cast<std::size_t>(K) * size, 0.0);
  double labels[3] = {0.0, 0.0, 0.0};
  for (int w = 0; w < stored; ++w) {
    const int d = tree.length[w];
    const double* own = weight.data() + static_cast<std::size_t>(w) * size;
    double all = 0.0;
    for (int p = 0; p < size; ++p) {
      byLength[static_cast<std::size_t>(d) * size + p] += own[p];
      all += own[p];
    }
    for (int x = w - tree.offset[d], l = 0; l < d; ++l, x /= n) labels[x % n] += all;
  }
  totals = CycleTotals{};
  totals.states = static_cast<double>(stored) * size;
  totals.terms = chain.terms;
  std::vector<double> drained(size, 0.0);
  for (int p = 0; p < size; ++p) {
    totals.emptyStart += weight[p];
    for (int q = 0; q < size; ++q) drained[q] += weight[p] * chain.drain[static_cast<std::size_t>(p) * size + q];
  }
  IdlePeriod idle;
  solveIdlePeriod(space, drained, idle);
  totals.idle = idle.length;
  totals.length = serviceTime + idle.length;
  const ServiceRewards& rewards = chain.rewards;
  for (int i = 0; i < n; ++i) {
    double refused = 0.0, waiting = serviceTime * labels[i], lastPhase = 0.0;
    for (int d = 0; d < K; ++d) {
      const int r = K - d;
      for (int p = 0; p < size; ++p) {
        const double at = byLength[static_cast<std::size_t>(d) * size + p];
        const std::size_t cell = (static_cast<std::size_t>(i) * (K + 1) + r) * size + p;
        refused += at * rewards.refused[cell];
        waiting += at * rewards.waiting[cell];
        lastPhase += at * rewards.lastPhase[static_cast<std::size_t>(i) * size + p];
      }
    }
    for (int p = 0; p < size; ++p)
      if (inLastPhase(space, p, i)) lastPhase += idle.time[p];
    totals.refused[i] = refused;
    totals.waiting[i] = waiting;
    totals.lastPhase[i] = lastPhase;
  }
}

}  // namespace

double wordChainStorage(int sources, int phaseStates, int capacity) {
  double words = 0.0, blocks = 0.0, levelSize = 1.0;
  double wordsBelow = 0.0;  // words shorter than the capacity
  for (int l = 0; l <= capacity; ++l) {
    if (l < capacity) blocks += words + levelSize;  // words of length <= l, for r = l + 1
    words += levelSize;
    if (l < capacity) wordsBelow = words;
    levelSize *= sources;
  }
  const double b = phaseStates;
  return (blocks + 3.0) * b * b + 8.0 * words * b + wordsBelow * b + 3.0 * sources * (capacity + 1.0) * b;
}

bool solveWordChain(const PhaseSpace& space, int capacity, double serviceTime,
                    const PoissonWeights& weights, CycleTotals& totals, std::string& reason) {
  WordChain chain;
  chain.capacity = capacity;
  buildWordBlocks(space, weights, chain);
  if (!reduceByLength(space, chain) || !fillBackWeights(space, chain)) {
    reason = kFallsApart;
    return false;
  }
  wordCycleTotals(space, chain, serviceTime, totals);
  return true;
}
