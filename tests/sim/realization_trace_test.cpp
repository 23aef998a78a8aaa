// The realization traced bit for bit: a hash of the whole simulator state
// and the working state after every event, and of the screen at the end,
// for long realizations at several device rates, with the live display and
// with drawing discarded. The expected hashes were recorded from the engine
// as first written, so any change to the event loop, the variates, the
// statistics step or the live plot that moves a single stored bit, a count
// or a pixel shows here.
//
// The suite runs 2·10^5 events per case. The long cases (2·10^7 events, a
// minute or more) are disabled by default; run them with
//   build/tests/sim_realization_trace_test --gtest_also_run_disabled_tests
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/framebuffer.h"
#include "platform/headless_backend.h"
#include "sim/random_variates.h"
#include "sim/realization.h"
#include "sim/sim_state.h"
#include "support/screen_test.h"

namespace {

// FNV-1a over 64-bit words: every value is fed as a word of its own, so the
// hash depends on the values, not on the width of the fields holding them.
struct TraceHash {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void word(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xff;
      h *= 0x100000001b3ull;
    }
  }
  void real(const Real& r) { word(std::bit_cast<std::uint64_t>(r.value())); }
  void integer(std::int64_t v) { word(static_cast<std::uint64_t>(v)); }
};

void hashState(const SimState& s, const RealizationRun& run, TraceHash& hash) {
  for (int k = 1; k <= 3; ++k) {
    hash.integer(s.arrivals[k]);
    hash.integer(s.refusals[k]);
    hash.real(s.waitSum[k]);
    hash.real(s.waitSqSum[k]);
    hash.real(s.P[k]);
    hash.real(s.M[k]);
    hash.real(s.relErrP[k]);
    hash.real(s.relErrM[k]);
    hash.integer(s.display.pointCount[k]);
    hash.integer(realizationWatch.statsUpdated[k]);
    hash.real(run.arrivalInterval[k]);
    hash.integer(run.plotMark[k]);
  }
  for (int i = 1; i <= bufferCapacity; ++i) {
    hash.integer(s.buffer.source[i]);
    hash.real(s.buffer.arrivalTime[i]);
  }
  hash.real(s.modelTime);
  hash.real(run.serviceInterval);
  hash.integer(run.k);
  hash.real(run.t);
  hash.integer(run.done);
  hash.integer(randSeed);
}

std::uint64_t hashScreen() {
  TraceHash hash;
  const Framebuffer& frame = screen();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; x += 8) {
      std::uint64_t w;
      std::memcpy(&w, &frame.pixels[y][x], 8);
      hash.word(w);
    }
  }
  return hash.h;
}

struct TraceCase {
  double deviceRate;
  TimeOfDay clock;
  std::uint64_t events;
  bool discardDrawing;
  std::uint64_t stateHash;   // over the state after every event
  std::uint64_t screenHash;  // the screen after the last event
};

class RealizationTraceTest : public HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    fresh();
  }
  // A new program run: a zero state, the default sources, a cleared screen.
  void fresh() {
    resetScreen();
    state = SimState{};
    setSourceRates(100.0L, 101.0L, 92.0L, state);
    state.display.awaitStart = 0;
    resetStatistics(state);
  }
  void TearDown() override {
    screen().discardDrawing = false;
    HeadlessScreenTest::TearDown();
  }

  // Runs the events one by one, as runRealization does, and hashes after each.
  void trace(const TraceCase& c) {
    SCOPED_TRACE(::testing::Message() << "device rate " << c.deviceRate << (c.discardDrawing ? ", discarded" : ", live"));
    backend.setTimeOfDay(c.clock);
    screen().discardDrawing = c.discardDrawing;
    RealizationRun run{};
    bool abortFlag = false;
    for (int s = 1; s <= 3; ++s) realizationWatch.statsUpdated[s] = false;
    startRealization(abortFlag, c.deviceRate, run, state);
    TraceHash hash;
    std::uint64_t events = 0;
    while (!run.done && events < c.events) {
      runEvent(abortFlag, run, state);
      hashState(state, run, hash);
      ++events;
    }
    hash.integer(static_cast<std::int64_t>(events));
    const std::uint64_t screenHash = hashScreen();
    EXPECT_EQ(hash.h, c.stateHash);
    EXPECT_EQ(screenHash, c.screenHash);
  }

  SimState state;
};

const TraceCase kShortCases[] = {
    {20, {12, 34, 56, 78}, 200000, false, 0x94ed5c124ddbdf33ull, 0xd69220ddfd4d30eeull},
    {45, {1, 2, 3, 4}, 200000, false, 0x456e1ac64e4eab3bull, 0x1ecf3cb218e1bec6ull},
    {70, {23, 59, 59, 99}, 200000, false, 0x748d05a4152d9c6cull, 0x6b3ce70dc1bdabf0ull},
    {100, {12, 34, 56, 78}, 200000, false, 0xe6624df1cfb922b7ull, 0xae86f9dc6700106cull},
    {100, {12, 34, 56, 78}, 200000, true, 0xe6624df1cfb922b7ull, 0x156ed4086987e325ull},
    {200, {7, 0, 30, 50}, 200000, false, 0xbcbc933bfd1a8d1aull, 0x7a0cf5b2741b61deull},
    {200, {7, 0, 30, 50}, 200000, true, 0xbcbc933bfd1a8d1aull, 0x156ed4086987e325ull},
};

const TraceCase kLongCases[] = {
    {60, {12, 34, 56, 78}, 20000000, false, 0xacc8828dae69df1aull, 0xf67dd0f1b1b9ee1cull},
    {80, {12, 34, 56, 78}, 20000000, false, 0xd1b480b40f9fa01eull, 0x767db26ffe01fac7ull},
    {80, {12, 34, 56, 78}, 20000000, true, 0xd1b480b40f9fa01eull, 0x156ed4086987e325ull},
    {100, {12, 34, 56, 78}, 20000000, false, 0xda86db653904f083ull, 0xd5ffae342d650cccull},
    {100, {12, 34, 56, 78}, 20000000, true, 0xda86db653904f083ull, 0x156ed4086987e325ull},
    {150, {3, 14, 15, 92}, 20000000, false, 0xc6e134df757b62f3ull, 0xca532f2c831cdaf3ull},
    {200, {12, 34, 56, 78}, 20000000, false, 0x33ab1e0d2d9c07d8ull, 0x7a0cf5b2741b61deull},
    {200, {12, 34, 56, 78}, 20000000, true, 0x33ab1e0d2d9c07d8ull, 0x156ed4086987e325ull},
};

TEST_F(RealizationTraceTest, StateAfterEveryEventAndTheScreenAreAsRecorded) {
  for (const TraceCase& c : kShortCases) {
    fresh();
    trace(c);
  }
}

TEST_F(RealizationTraceTest, DISABLED_LongRealizationsAreAsRecorded) {
  for (const TraceCase& c : kLongCases) {
    fresh();
    trace(c);
  }
}

// The whole runRealization, stopped by Esc at a given poll: the state it
// leaves, the watch's record and the screen with the early-exit message.
TEST_F(RealizationTraceTest, WholeRealizationStoppedByEscIsAsRecorded) {
  struct Row {
    double deviceRate;
    std::uint64_t polls;
    bool discardDrawing;
    std::uint64_t stateHash, screenHash;
  };
  const Row rows[] = {
      {100, 300000, false, 0xbf91160daa83847aull, 0xa149e6a57dea82b7ull},
      {100, 300000, true, 0xbf91160daa83847aull, 0x156ed4086987e325ull},
      {200, 300000, false, 0x60dcd013dc05590full, 0x203c5c3f56a1fad7ull},
  };
  for (const Row& row : rows) {
    fresh();
    HeadlessBackend keys;
    keys.setTimeOfDay({12, 34, 56, 78});
    keys.pressKey(27, row.polls);
    Backend* previous = setBackend(&keys);
    screen().discardDrawing = row.discardDrawing;
    bool abortFlag = false;
    bool last = false;
    runRealization(abortFlag, row.deviceRate, last, state);
    screen().discardDrawing = false;
    setBackend(previous);
    TraceHash hash;
    RealizationRun none{};
    hashState(state, none, hash);
    hash.integer(static_cast<std::int64_t>(realizationWatch.events));
    hash.integer(abortFlag);
    const std::uint64_t screenHash = hashScreen();
    EXPECT_EQ(keys.pollCount(), row.polls);
    EXPECT_EQ(hash.h, row.stateHash);
    EXPECT_EQ(screenHash, row.screenHash);
  }
}

}  // namespace
