// The event step of the general textbook engine and its start.
#include "textbook/general_engine.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr double kIdle = std::numeric_limits<double>::infinity();

// Up to this many arrival streams the earliest is found by looking through
// them all; above, on a winner tree.
constexpr int kStreamsLookedThrough = 4;

inline int ring(int i, int capacity) { return i >= capacity ? i - capacity : i; }

// An index in [0, n) from the top 32 bits of a random word times n: each as
// likely (to 2^-32).
inline int uniformIndex(std::uint64_t word, int n) {
  return static_cast<int>(((word >> 32) * static_cast<std::uint64_t>(n)) >> 32);
}

// The time integral of a source's requests waiting is the sum over its
// requests of the time each left the buffer less the time it came, so a
// request adds -now as it takes a place and +now as it leaves: one addition
// each, and the totals are short of it only by now times the requests still
// waiting (settledTotals adds that).
inline void settledTotals(const VariantRun& run, VariantTotalsBySource& totals) {
  totals = run.totals;
  for (int k = 0; k < run.model.sourceCount; ++k) totals.source[k].waiting += run.waiting[k] * run.now;
  totals.time = run.now;
}

// Out of the event step, which then needs no room for the totals' copy.
[[gnu::noinline]] void closeBatch(VariantRun& run) {
  VariantTotalsBySource totals;
  settledTotals(run, totals);
  closeVariantBatch(totals, run.renewals, run.events, run.means);
}

// A request of `source` leaves the buffer's counts (its place is the
// caller's).
template <VariantBuffer B>
inline void countOut(int source, VariantRun& run) {
  --run.waitingCount;
  run.totals.source[source].waiting += run.now;
  run.waiting[source] -= 1;
  if constexpr (B == VariantBuffer::priority) {
    run.waitingSources &= ~(static_cast<std::uint32_t>(run.waiting[source] == 0) << source);  // no branch
  }
}

// Removes the request at position `i` from the oldest (0) of the ordered
// ring and returns its source; the later ones move up one place.
inline int removeOrdered(int i, VariantRun& run) {
  const int capacity = run.model.capacity;
  const int source = run.slot[ring(run.head + i, capacity)];
  if (i == 0) {
    run.head = ring(run.head + 1, capacity);
  } else {
    for (int j = i; j < run.waitingCount - 1; ++j) {
      run.slot[ring(run.head + j, capacity)] = run.slot[ring(run.head + j + 1, capacity)];
    }
  }
  countOut<VariantBuffer::ordered>(source, run);
  return source;
}

// Removes place `i` of the unordered buffer (the last place fills it) and
// returns its source.
inline int removeUnordered(int i, VariantRun& run) {
  const int source = run.slot[i];
  run.slot[i] = run.slot[run.waitingCount - 1];
  countOut<VariantBuffer::unordered>(source, run);
  return source;
}

// The position of the oldest (first) or newest (last) request of `source`
// in the ordered ring.
inline int findSource(const VariantRun& run, int source, bool newest) {
  const int capacity = run.model.capacity;
  if (newest) {
    for (int i = run.waitingCount - 1; i > 0; --i) {
      if (run.slot[ring(run.head + i, capacity)] == source) return i;
    }
    return 0;
  }
  for (int i = 0; i < run.waitingCount - 1; ++i) {
    if (run.slot[ring(run.head + i, capacity)] == source) return i;
  }
  return run.waitingCount - 1;
}

// The lowest and the highest source number with a request waiting (one
// must wait): from the sources' bits where the buffer keeps them, else by
// looking through the counts.
template <VariantBuffer B>
inline int lowestWaitingSource(const VariantRun& run) {
  if constexpr (B == VariantBuffer::priority) return std::countr_zero(run.waitingSources);
  int source = 0;
  while (run.waiting[source] == 0) ++source;
  return source;
}

template <VariantBuffer B>
inline int highestWaitingSource(const VariantRun& run) {
  if constexpr (B == VariantBuffer::priority) return 31 - std::countl_zero(run.waitingSources);
  int source = run.model.sourceCount - 1;
  while (run.waiting[source] == 0) --source;
  return source;
}

// Takes the waiting request the device serves next, by the discipline, out
// of the buffer and returns its source.
template <Discipline D, VariantBuffer B>
inline int takeNext(VariantRun& run) {
  if constexpr (B == VariantBuffer::priority) {
    const int source = lowestWaitingSource<B>(run);
    countOut<B>(source, run);
    return source;
  } else if constexpr (B == VariantBuffer::unordered) {
    return removeUnordered(uniformIndex(nextRandomWord(run.random), run.waitingCount), run);
  } else if constexpr (D == Discipline::fifo) {
    return removeOrdered(0, run);
  } else if constexpr (D == Discipline::lifo) {
    return removeOrdered(run.waitingCount - 1, run);
  } else if constexpr (D == Discipline::priority) {
    return removeOrdered(findSource(run, lowestWaitingSource<B>(run), false), run);
  } else {
    return removeOrdered(uniformIndex(nextRandomWord(run.random), run.waitingCount), run);
  }
}

inline void startService(int source, VariantRun& run) {
  run.inService = source;
  run.serviceStart = run.now;
  run.serviceEnd = run.now + run.serviceAhead;
  run.serviceAhead = drawSample(run.service, run.random);
}

template <VariantBuffer B>
inline void place(int source, VariantRun& run) {
  if constexpr (B == VariantBuffer::ordered) {
    run.slot[ring(run.head + run.waitingCount, run.model.capacity)] = static_cast<std::uint8_t>(source);
  } else {
    run.slot[run.waitingCount] = static_cast<std::uint8_t>(source);  // unused for priority, harmless
  }
  ++run.waitingCount;
  run.totals.source[source].waiting -= run.now;
  run.waiting[source] += 1;
  if constexpr (B == VariantBuffer::priority) run.waitingSources |= 1u << source;
}

// The request of source `lowest` a displacement of the lowest priority
// removes: the newest of that source.
template <VariantBuffer B>
int displaceOf(int lowest, VariantRun& run) {
  if constexpr (B == VariantBuffer::priority) {
    countOut<B>(lowest, run);
    return lowest;
  } else if constexpr (B == VariantBuffer::unordered) {
    int i = 0;
    while (run.slot[i] != lowest) ++i;
    return removeUnordered(i, run);
  } else {
    return removeOrdered(findSource(run, lowest, true), run);
  }
}

// A request of `source` finds every place taken.
template <VariantBuffer B>
void whenFull(int source, VariantRun& run) {
  VariantTotals* totals = run.totals.source;
  if (run.model.capacity == 0 || run.model.whenFull == WhenFull::refuse) {
    ++totals[source].refusals;
    return;
  }
  int displaced;
  if (run.model.whenFull == WhenFull::displaceNewest) {
    displaced = removeOrdered(run.waitingCount - 1, run);  // the buffer is ordered
  } else {
    const int lowest = highestWaitingSource<B>(run);
    if (lowest <= source) {
      ++totals[source].refusals;
      return;
    }
    displaced = displaceOf<B>(lowest, run);
  }
  ++totals[displaced].displaced;
  place<B>(source, run);
}

// The earliest next arrival, kept so that a service end needs no search:
// by looking through the streams (a few), or on the winner tree (many).
inline void findNextArrival(VariantRun& run) {
  const int n = run.streamCount;
  int k = 0;
  double t = run.nextArrival[0];
  for (int j = 1; j < n; ++j) {
    // Which stream is earliest is not predictable, so it is selected by a
    // mask rather than by a jump (a minimum and an and).
    const double a = run.nextArrival[j];
    const int earlier = -static_cast<int>(a < t);
    k ^= (k ^ j) & earlier;
    t = a < t ? a : t;
  }
  run.nextStream = k;
}

// The tree's leaves are the streams (padded to a power of two with streams
// that never arrive); a node holds the earlier of its children's winners,
// the lower stream on a tie, as looking through them would choose. Times
// are compared by their bits: for times of 0 and above (and infinity) the
// bits as unsigned integers are in the times' order, so a tie rule is one
// addition and the selections are integer ones. Only stream j's time
// changed, so only its path to the root is played again.
inline std::uint64_t timeKey(double t) { return std::bit_cast<std::uint64_t>(t); }

inline void replayFrom(int j, VariantRun& run) {
  int node = run.leaves + j;
  int w = j;
  std::uint64_t kw = timeKey(run.nextArrival[j]);
  run.winnerKey[node] = kw;
  while (node > 1) {
    const int other = run.winner[node ^ 1];
    const std::uint64_t ko = run.winnerKey[node ^ 1];
    // The other is the left child when this one is the right (node odd):
    // then it wins a tie.
    const std::uint64_t otherWins = -static_cast<std::uint64_t>(ko < kw + static_cast<std::uint64_t>(node & 1));
    w ^= (w ^ other) & static_cast<int>(otherWins);
    kw ^= (kw ^ ko) & otherWins;
    node >>= 1;
    run.winner[node] = static_cast<std::uint8_t>(w);
    run.winnerKey[node] = kw;
  }
  run.nextStream = w;
}

void buildWinnerTree(VariantRun& run) {
  int leaves = 1;
  while (leaves < run.streamCount) leaves *= 2;
  run.leaves = leaves;
  for (int j = run.streamCount; j < leaves; ++j) run.nextArrival[j] = kIdle;
  for (int j = 0; j < leaves; ++j) {
    run.winner[leaves + j] = static_cast<std::uint8_t>(j);
    run.winnerKey[leaves + j] = timeKey(run.nextArrival[j]);
  }
  for (int node = leaves - 1; node >= 1; --node) {
    const bool right = run.winnerKey[2 * node + 1] < run.winnerKey[2 * node];
    run.winner[node] = run.winner[2 * node + right];
    run.winnerKey[node] = run.winnerKey[2 * node + right];
  }
  run.nextStream = run.winner[1];
}

// The source of an arrival of the shared stream.
inline int pickedSource(VariantRun& run) {
  const std::uint64_t word = nextRandomWord(run.random);
  const int i = uniformIndex(word, run.pick.count);
  const double u = static_cast<double>(word & 0xffffffffu) * 0x1.0p-32;  // in [0, 1)
  return u < run.pick.share[i] ? run.pick.first[i] : run.pick.second[i];
}

// Walker's alias table over the rates of `sources` (Vose's construction).
void buildSourcePick(const double* rate, const std::uint8_t* sources, int n, SourcePick& pick) {
  pick.count = n;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += rate[i];
  double scaled[kMaxVariantSources];
  int small[kMaxVariantSources], large[kMaxVariantSources];
  int smallCount = 0, largeCount = 0;
  for (int i = 0; i < n; ++i) {
    scaled[i] = rate[i] * n / sum;
    pick.first[i] = pick.second[i] = sources[i];
    if (scaled[i] < 1.0) {
      small[smallCount++] = i;
    } else {
      large[largeCount++] = i;
    }
  }
  while (smallCount > 0 && largeCount > 0) {
    const int s = small[--smallCount];
    const int l = large[largeCount - 1];
    pick.share[s] = scaled[s];
    pick.second[s] = sources[l];
    scaled[l] -= 1.0 - scaled[s];
    if (scaled[l] < 1.0) {
      --largeCount;
      small[smallCount++] = l;
    }
  }
  // What is left stands for itself (its scaled rate is 1 up to rounding).
  while (largeCount > 0) pick.share[large[--largeCount]] = 1.0;
  while (smallCount > 0) pick.share[small[--smallCount]] = 1.0;
}

VariantBuffer bufferFor(const VariantModel& model) {
  if (model.whenFull == WhenFull::displaceNewest) return VariantBuffer::ordered;
  if (model.discipline == Discipline::priority) return VariantBuffer::priority;
  if (model.discipline == Discipline::random) return VariantBuffer::unordered;
  return VariantBuffer::ordered;
}

// The streams: one per source whose intervals are not exponential (or the
// one exponential source, if only one), then the shared stream of the
// exponential sources.
void setStreams(const VariantModel& model, VariantRun& run) {
  double rate[kMaxVariantSources];
  std::uint8_t sources[kMaxVariantSources];
  int exponential = 0;
  for (int k = 0; k < model.sourceCount; ++k) {
    if (model.interval[k + 1].kind == DistributionKind::exponential) {
      rate[exponential] = 1.0 / model.interval[k + 1].mean;
      sources[exponential++] = static_cast<std::uint8_t>(k);
    }
  }
  const bool shared = exponential >= 2;
  int n = 0;
  for (int k = 0; k < model.sourceCount; ++k) {
    if (shared && model.interval[k + 1].kind == DistributionKind::exponential) continue;
    run.streamSource[n] = static_cast<std::int8_t>(k);
    run.interval[n++] = samplerOf(model.interval[k + 1]);
  }
  run.pick.count = 0;
  if (shared) {
    buildSourcePick(rate, sources, exponential, run.pick);
    double sum = 0;
    for (int i = 0; i < exponential; ++i) sum += rate[i];
    run.streamSource[n] = kSharedStream;
    run.interval[n++] = samplerOf(exponentialDistribution(1.0 / sum));
  }
  run.streamCount = n;
}

// One event of a realization whose discipline, buffer and shared stream are
// D, B and Shared.
template <Discipline D, VariantBuffer B, bool Shared, bool Tree>
void variantEvent(VariantRun& run) {
  const int j = run.nextStream;
  const double t = run.nextArrival[j];

  if (run.serviceEnd <= t) {
    run.now = run.serviceEnd;
    VariantTotals& done = run.totals.source[run.inService];
    ++done.served;
    done.busy += run.now - run.serviceStart;
    if (run.waitingCount != 0) {
      const int source = takeNext<D, B>(run);
      if (run.waitingCount == 0) ++run.renewals;
      startService(source, run);
    } else {
      run.serviceEnd = kIdle;
    }
  } else {
    run.now = t;
    const int k = Shared && run.streamSource[j] == kSharedStream ? pickedSource(run) : run.streamSource[j];
    ++run.totals.source[k].arrivals;
    if (run.serviceEnd == kIdle) {
      startService(k, run);
    } else if (run.waitingCount < run.model.capacity) {
      place<B>(k, run);
    } else {
      whenFull<B>(k, run);
    }
    run.nextArrival[j] = t + run.intervalAhead[j];
    if constexpr (Tree) {
      replayFrom(j, run);
    } else {
      findNextArrival(run);
    }
    run.intervalAhead[j] = drawSample(run.interval[j], run.random);
  }

  run.batchClosed = ++run.events == run.means.nextBatchEnd;
  if (run.batchClosed) [[unlikely]] closeBatch(run);
}

template <Discipline D, VariantBuffer B>
VariantEventStep stepFor(bool shared, bool tree) {
  if (tree) return shared ? variantEvent<D, B, true, true> : variantEvent<D, B, false, true>;
  return shared ? variantEvent<D, B, true, false> : variantEvent<D, B, false, false>;
}

// The event step for the model, chosen once: the discipline and the buffer
// are known in it, so an event takes no branch on them.
VariantEventStep stepFor(const VariantRun& run) {
  const bool shared = run.pick.count != 0;
  const bool tree = run.streamCount > kStreamsLookedThrough;
  switch (run.buffer) {
    case VariantBuffer::priority:
      return stepFor<Discipline::priority, VariantBuffer::priority>(shared, tree);
    case VariantBuffer::unordered:
      return stepFor<Discipline::random, VariantBuffer::unordered>(shared, tree);
    case VariantBuffer::ordered:
      break;
  }
  switch (run.model.discipline) {
    case Discipline::fifo:
      return stepFor<Discipline::fifo, VariantBuffer::ordered>(shared, tree);
    case Discipline::lifo:
      return stepFor<Discipline::lifo, VariantBuffer::ordered>(shared, tree);
    case Discipline::priority:
      return stepFor<Discipline::priority, VariantBuffer::ordered>(shared, tree);
    case Discipline::random:
      break;
  }
  return stepFor<Discipline::random, VariantBuffer::ordered>(shared, tree);
}

}  // namespace

bool variantModelUsable(const VariantModel& model) {
  if (model.sourceCount < 1 || model.sourceCount > kMaxVariantSources) return false;
  if (model.capacity < 0 || model.capacity > kMaxVariantCapacity) return false;
  const auto usable = [](const Distribution& d) { return d.mean > 0 && std::isfinite(d.mean); };
  for (int k = 1; k <= model.sourceCount; ++k) {
    if (!usable(model.interval[k])) return false;
  }
  return usable(model.service);
}

void startVariantRun(const VariantModel& model, std::uint64_t seed, VariantRun& run) {
  run.model = model;
  run.buffer = bufferFor(model);
  seedTextbookRandom(seed, run.random);
  setStreams(model, run);
  run.service = samplerOf(model.service);
  run.serviceEnd = kIdle;
  run.serviceStart = 0;
  run.inService = 0;
  run.now = 0;
  run.head = 0;
  run.waitingCount = 0;
  run.waitingSources = 0;
  run.totals = VariantTotalsBySource{};
  for (int k = 0; k < model.sourceCount; ++k) {
    run.waiting[k] = 0;
  }
  for (int j = 0; j < run.streamCount; ++j) run.nextArrival[j] = drawSample(run.interval[j], run.random);
  for (int j = 0; j < run.streamCount; ++j) run.intervalAhead[j] = drawSample(run.interval[j], run.random);
  run.serviceAhead = drawSample(run.service, run.random);
  if (run.streamCount > kStreamsLookedThrough) {
    buildWinnerTree(run);
  } else {
    findNextArrival(run);
  }
  run.step = stepFor(run);
  run.renewals = 0;
  run.events = 0;
  run.batchClosed = false;
  startVariantBatchMeans(model.sourceCount, run.means);
}

bool variantEstimates(const VariantRun& run, VariantEstimates& estimates) {
  const bool needRenewals = run.model.discipline == Discipline::lifo || run.model.discipline == Discipline::priority;
  if (!variantBatchEstimates(run.means, needRenewals, estimates)) return false;
  if (run.model.capacity == 0) {
    for (int k = 0; k < run.model.sourceCount; ++k) {
      estimates.source[k].relErrM = 0;
      estimates.source[k].halfWidthM = 0;
    }
  }
  return true;
}

void runningVariantEstimates(const VariantRun& run, VariantEstimates& estimates) {
  double busy = 0;
  for (int k = 0; k < run.model.sourceCount; ++k) {
    VariantTotals s = run.totals.source[k];
    s.waiting += run.waiting[k] * run.now;  // the requests still waiting
    VariantSourceEstimate& e = estimates.source[k];
    const double arrivals = static_cast<double>(s.arrivals);
    const double admitted = static_cast<double>(s.arrivals - s.refusals);
    e.P = s.arrivals != 0 ? static_cast<double>(s.refusals + s.displaced) / arrivals : 0.0;
    e.M = s.arrivals != 0 ? s.waiting / arrivals : 0.0;
    e.T = admitted != 0 ? (s.waiting + s.busy) / admitted : 0.0;
    busy += s.busy;
  }
  estimates.U = run.now > 0 ? busy / run.now : 0.0;
}
