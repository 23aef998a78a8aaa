// The event step of the textbook engine and its start.
#include "textbook/engine.h"

namespace {

// Time passes from the last event to `time`: every waiting request adds it.
inline void advanceTo(double time, TextbookRun& run) {
  // With nothing waiting all three counts are 0, so the sum would not change and is skipped.
  if (run.waitingCount != 0) {
    const double dt = time - run.now;
    for (int k = 1; k <= 3; ++k) run.totals[k].waiting += run.waiting[k] * dt;
  }
  run.now = time;
}

// Wraps with one subtraction, so i must stay below twice the capacity; head below capacity and at
// most capacity requests waiting ensure it. With capacity 4, head 3 and 2 waiting, the next place
// is 5, which wraps to 1.
inline int ringIndex(int i, int capacity) { return i >= capacity ? i - capacity : i; }

}  // namespace

bool textbookModelUsable(const TextbookModel& model) {
  // Written so that NaN rates fail every test.
  if (!(model.deviceRate > 0) || model.deviceRate == kNoTime) return false;
  bool anyOn = false;
  for (int k = 1; k <= 3; ++k) {
    const double rate = model.sourceRate[k];
    // Infinity passes the first test, so it needs its own; its mean phase would come out as 0, the
    // value kept for a source that is off.
    if (!(rate >= 0) || rate == kNoTime) return false;
    if (rate > 0) anyOn = true;
  }
  return anyOn && model.shape >= 1 && model.shape <= kTextbookMaxShape && model.capacity >= 1 &&
         model.capacity <= kTextbookMaxCapacity;
}

void startTextbookRun(const TextbookModel& model, std::uint64_t seed, TextbookRun& run) {
  run.model = model;
  seedTextbookRandom(seed, run.random);
  run.serviceTime = 1.0 / model.deviceRate;
  run.serviceEnd = kNoTime;
  run.now = 0;
  run.head = 0;
  run.waitingCount = 0;
  for (int k = 1; k <= 3; ++k) {
    const bool on = model.sourceRate[k] > 0;
    run.meanPhase[k] = on ? 1.0 / model.sourceRate[k] : 0.0;
    // The draws need the seeded generator above. An off source's infinite time loses each strict
    // comparison in the event step, so it is not chosen while another source is on.
    run.nextArrival[k] = on ? erlangInterval(model.shape, run.meanPhase[k], run.random) : kNoTime;
    run.waiting[k] = 0;
    run.totals[k] = SourceTotals{};
  }
  run.events = 0;
  run.renewals = 0;
  run.arrivedSource = 0;
  run.batchClosed = false;
  startBatchMeans(run.means);
}

void runTextbookEvent(TextbookRun& run) {
  int k = 1;
  double t = run.nextArrival[1];
  if (run.nextArrival[2] < t) k = 2, t = run.nextArrival[2];
  if (run.nextArrival[3] < t) k = 3, t = run.nextArrival[3];
  const int capacity = run.model.capacity;

  if (run.serviceEnd <= t) {
    // Time advances before any count changes, so the elapsed interval is charged to the requests
    // that waited through it.
    advanceTo(run.serviceEnd, run);
    if (run.waitingCount != 0) {
      int taken;
      if (run.model.order == QueueOrder::lifo) {
        // The newest request lies at the tail, so head stays and the lower count alone frees its
        // place.
        taken = ringIndex(run.head + run.waitingCount - 1, capacity);
      } else {
        taken = run.head;
        run.head = ringIndex(run.head + 1, capacity);
      }
      if (--run.waitingCount == 0) ++run.renewals;
      run.waiting[run.slot[taken]] -= 1;
      run.serviceEnd = run.now + run.serviceTime;
    } else {
      run.serviceEnd = kNoTime;
    }
    run.arrivedSource = 0;
  } else {
    advanceTo(t, run);
    SourceTotals& source = run.totals[k];
    ++source.arrivals;
    if (run.serviceEnd == kNoTime) {
      run.serviceEnd = t + run.serviceTime;  // the idle device takes it at once: waiting 0
    } else if (run.waitingCount < capacity) {
      run.slot[ringIndex(run.head + run.waitingCount, capacity)] = static_cast<std::uint8_t>(k);
      ++run.waitingCount;
      run.waiting[k] += 1;
    } else {
      ++source.refusals;
    }
    // The next interval runs from this arrival even if it was refused, so the device's state does
    // not slow the source.
    run.nextArrival[k] = t + erlangInterval(run.model.shape, run.meanPhase[k], run.random);
    run.arrivedSource = static_cast<std::int16_t>(k);
  }

  run.batchClosed = ++run.events == run.means.nextBatchEnd;
  if (run.batchClosed) closeBatch(run.totals, run.renewals, run.events, run.means);
}

double runningRefusalShare(const TextbookRun& run, int k) {
  const SourceTotals& s = run.totals[k];
  return s.arrivals != 0 ? static_cast<double>(s.refusals) / static_cast<double>(s.arrivals) : 0.0;
}

// Refused requests add no waiting but count in the divisor: waiting 6 over 4 arrivals gives 1.5,
// even if one was refused.
double runningMeanWait(const TextbookRun& run, int k) {
  const SourceTotals& s = run.totals[k];
  return s.arrivals != 0 ? s.waiting / static_cast<double>(s.arrivals) : 0.0;
}

bool textbookEstimates(const TextbookRun& run, EstimatesBySource& estimates) {
  SourcesOn on;
  for (int k = 1; k <= 3; ++k) on[k] = run.model.sourceRate[k] > 0;
  return batchEstimates(run.means, on, run.model.order == QueueOrder::lifo, estimates);
}
