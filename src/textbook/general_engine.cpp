// The event step of the general textbook engine and its start.
#include "textbook/general_engine.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kIdle = std::numeric_limits<double>::infinity();

inline int ring(int i, int capacity) { return i >= capacity ? i - capacity : i; }

// The time integral of a source's requests waiting is brought up to now
// only when its count changes (and when a batch closes), so an event costs
// one or two updates however many sources there are.
inline void settleWaiting(int source, VariantRun& run) {
  run.totals.source[source].waiting += run.waiting[source] * (run.now - run.waitingSince[source]);
  run.waitingSince[source] = run.now;
}

inline void settleAllWaiting(VariantRun& run) {
  for (int k = 0; k < run.model.sourceCount; ++k) settleWaiting(k, run);
}

// Removes the request at position `i` from the oldest (0) and returns its
// source; the later ones move up one place.
inline int removeAt(int i, VariantRun& run) {
  const int capacity = run.model.capacity;
  const int source = run.slot[ring(run.head + i, capacity)];
  if (i == 0) {
    run.head = ring(run.head + 1, capacity);
  } else {
    for (int j = i; j < run.waitingCount - 1; ++j) {
      run.slot[ring(run.head + j, capacity)] = run.slot[ring(run.head + j + 1, capacity)];
    }
  }
  --run.waitingCount;
  settleWaiting(source, run);
  run.waiting[source] -= 1;
  return source;
}

// The position of the oldest (first) or newest (last) request of `source`.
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

// The waiting request the device takes next, by the discipline.
inline int nextToServe(VariantRun& run) {
  switch (run.model.discipline) {
    case Discipline::fifo:
      return 0;
    case Discipline::lifo:
      return run.waitingCount - 1;
    case Discipline::priority: {
      int source = 0;
      while (run.waiting[source] == 0) ++source;
      return findSource(run, source, false);
    }
    case Discipline::random: {
      // The top 32 bits times the count: each place as likely (to 2^-32).
      const std::uint64_t word = nextRandomWord(run.random) >> 32;
      return static_cast<int>((word * static_cast<std::uint64_t>(run.waitingCount)) >> 32);
    }
  }
  return 0;
}

inline void startService(int source, VariantRun& run) {
  run.inService = source;
  run.serviceStart = run.now;
  run.serviceEnd = run.now + drawSample(run.service, run.random);
}

inline void place(int source, VariantRun& run) {
  run.slot[ring(run.head + run.waitingCount, run.model.capacity)] = static_cast<std::uint8_t>(source);
  ++run.waitingCount;
  settleWaiting(source, run);
  run.waiting[source] += 1;
}

// A request of `source` finds every place taken.
inline void whenFull(int source, VariantRun& run) {
  VariantTotals* totals = run.totals.source;
  if (run.model.capacity == 0 || run.model.whenFull == WhenFull::refuse) {
    ++totals[source].refusals;
    return;
  }
  int displaced;
  if (run.model.whenFull == WhenFull::displaceNewest) {
    displaced = removeAt(run.waitingCount - 1, run);
  } else {
    int lowest = run.model.sourceCount - 1;
    while (run.waiting[lowest] == 0) --lowest;
    if (lowest <= source) {
      ++totals[source].refusals;
      return;
    }
    displaced = removeAt(findSource(run, lowest, true), run);
  }
  ++totals[displaced].displaced;
  place(source, run);
}

// The earliest next arrival, kept so that a service end needs no search.
inline void findNextArrival(VariantRun& run) {
  const int n = run.model.sourceCount;
  int k = 0;
  double t = run.nextArrival[0];
  for (int j = 1; j < n; ++j) {
    if (run.nextArrival[j] < t) k = j, t = run.nextArrival[j];
  }
  run.nextSource = k;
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
  seedTextbookRandom(seed, run.random);
  run.service = samplerOf(model.service);
  run.serviceEnd = kIdle;
  run.serviceStart = 0;
  run.inService = 0;
  run.now = 0;
  run.head = 0;
  run.waitingCount = 0;
  run.totals = VariantTotalsBySource{};
  for (int k = 0; k < model.sourceCount; ++k) {
    run.interval[k] = samplerOf(model.interval[k + 1]);
    run.nextArrival[k] = drawSample(run.interval[k], run.random);
    run.waiting[k] = 0;
    run.waitingSince[k] = 0;
  }
  findNextArrival(run);
  run.renewals = 0;
  run.events = 0;
  run.batchClosed = false;
  startVariantBatchMeans(model.sourceCount, run.means);
}

void runVariantEvent(VariantRun& run) {
  const int k = run.nextSource;
  const double t = run.nextArrival[k];

  if (run.serviceEnd <= t) {
    run.now = run.serviceEnd;
    VariantTotals& done = run.totals.source[run.inService];
    ++done.served;
    done.busy += run.now - run.serviceStart;
    if (run.waitingCount != 0) {
      const int source = removeAt(nextToServe(run), run);
      if (run.waitingCount == 0) ++run.renewals;
      startService(source, run);
    } else {
      run.serviceEnd = kIdle;
    }
  } else {
    run.now = t;
    ++run.totals.source[k].arrivals;
    if (run.serviceEnd == kIdle) {
      startService(k, run);
    } else if (run.waitingCount < run.model.capacity) {
      place(k, run);
    } else {
      whenFull(k, run);
    }
    run.nextArrival[k] = t + drawSample(run.interval[k], run.random);
    findNextArrival(run);
  }

  run.batchClosed = ++run.events == run.means.nextBatchEnd;
  if (run.batchClosed) {
    settleAllWaiting(run);
    run.totals.time = run.now;
    closeVariantBatch(run.totals, run.renewals, run.events, run.means);
  }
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
    s.waiting += run.waiting[k] * (run.now - run.waitingSince[k]);  // the part not yet settled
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
