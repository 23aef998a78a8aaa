// The replications' progress in shared memory, the parent's line of it,
// and the stop requests passed to the children.
#include "batch/replications/live_progress.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "batch/export/output_file.h"

// Keeps one block of shared memory through which the forked children report progress and the
// parent passes on a stop signal. The block has to be mapped before the first fork, as a child
// inherits only the mappings that exist then. Each child claims a slot by writing its replication
// number over 0, the parent sums the slots while it waits, and the end of a replication moves the
// slot's events into the parent's own total and frees it. If the mapping fails, shared stays null
// and the functions here skip the slots.
void startLiveProgress(LiveProgress& live, int count, int jobs) {
  live = LiveProgress{};
  live.count = count;
  live.live = ::isatty(STDERR_FILENO) == 1;
  live.lineEvery = kProgressLineEvery;
  live.lastShown = LiveProgress::Clock::now();
  // SharedProgress already contains one slot, so only jobs - 1 more are added: 4 jobs need the
  // struct and 3 further slots.
  live.bytes = sizeof(SharedProgress) + sizeof(SharedSweepProgress) * static_cast<std::size_t>(jobs > 1 ? jobs - 1 : 0);
  void* memory = ::mmap(nullptr, live.bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  SharedProgress* shared = new (memory) SharedProgress;
  shared->stopSignal.store(0);
  shared->slots = jobs;
  for (int i = 0; i < jobs; ++i) {
    SharedSweepProgress* slot = new (&shared->slot[i]) SharedSweepProgress;
    slot->replication.store(0);
    slot->events.store(0);
    slot->largest.store(-1);
    slot->largestCode.store(0);
  }
  live.shared = shared;
}

void finishLiveProgress(LiveProgress& live) {
  if (live.lineShown) std::fputs("\r\033[K", stderr);
  live.lineShown = false;
  if (live.shared != nullptr) ::munmap(live.shared, live.bytes);
  live.shared = nullptr;
}

void joinLiveProgress(LiveProgress& live, int replication) {
  if (live.shared == nullptr) return;
  followStopRequests(&live.shared->stopSignal);
  for (int i = 0; i < live.shared->slots; ++i) {
    SharedSweepProgress& slot = live.shared->slot[i];
    // Set anew for every slot, because a failed exchange overwrites it with the number of the
    // replication that holds the slot.
    int free = 0;
    if (slot.replication.compare_exchange_strong(free, replication)) {
      slot.events.store(0);
      slot.largest.store(-1);
      shareSweepProgress(&slot);
      return;
    }
  }
}

std::string liveProgressText(const LiveProgress& live) {
  int running = 0;
  std::uint64_t events = live.eventsEnded;
  double largest = -1;
  int code = 0;
  for (int i = 0; live.shared != nullptr && i < live.shared->slots; ++i) {
    const SharedSweepProgress& slot = live.shared->slot[i];
    if (slot.replication.load() == 0) continue;
    ++running;
    events += slot.events.load();
    const double measure = slot.largest.load();
    // A slot without a measure holds -1, which is not greater than the starting -1, so code stays
    // 0 and the text ends after the events.
    if (measure > largest) {
      largest = measure;
      code = slot.largestCode.load();
    }
  }
  char text[160];
  int n = std::snprintf(text, sizeof text, "replications %d/%d done, %d running  %llu events", live.ended, live.count,
                        running, static_cast<unsigned long long>(events));
  // Codes 1 to 3 stand for P1 to P3 and 4 to 6 for M1 to M3, so 5 prints as M2. snprintf returns
  // the length it wanted, so the test on n also rules out appending to a cut text.
  if (largest >= 0 && code >= 1 && code <= 6 && n > 0 && n < static_cast<int>(sizeof text)) {
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  largest measure relErr%c%d %.4g",
                  code <= 3 ? 'P' : 'M', code <= 3 ? code : code - 3, largest);
  }
  return text;
}

void tickLiveProgress(LiveProgress& live) {
  if (live.shared == nullptr) return;
  // Done before the time checks below, so a stop request does not wait until the next line is due.
  if (pendingSignal() != 0) live.shared->stopSignal.store(pendingSignal());
  const LiveProgress::Clock::time_point now = LiveProgress::Clock::now();
  if (live.live) {
    if (now - live.lastShown < std::chrono::milliseconds(200)) return;
    live.lastShown = now;
    std::fprintf(stderr, "\r\033[K%s", liveProgressText(live).c_str());
    live.lineShown = true;
    return;
  }
  if (now - live.lastShown < live.lineEvery) return;
  live.lastShown = now;
  std::fprintf(stderr, "%s\n", liveProgressText(live).c_str());
}

void endOfReplication(LiveProgress& live, int replication) {
  ++live.ended;
  if (live.lineShown) std::fputs("\r\033[K", stderr);
  live.lineShown = false;
  for (int i = 0; live.shared != nullptr && i < live.shared->slots; ++i) {
    SharedSweepProgress& slot = live.shared->slot[i];
    if (slot.replication.load() != replication) continue;
    // Read before the slot is freed: once replication is 0 another child may claim the slot and
    // reset its events.
    live.eventsEnded += slot.events.load();
    slot.replication.store(0);
  }
}
