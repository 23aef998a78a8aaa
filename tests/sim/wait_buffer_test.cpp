// The waiting buffer: the last request placed is served first, a fifth
// waiting request is refused, and freed slots read source 0, time 0.
#include "sim/wait_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// put: place (src, time) and expect `accepted`; take: expect (src, time) back.
struct BufferStep {
  enum { put, take } op;
  std::int16_t src;
  double time;
  // Only put steps read this; a take leaves it at its default. A take from an empty buffer is
  // written as source 0, time 0.0.
  bool accepted = true;
};

struct BufferCase {
  const char* name;
  std::vector<BufferStep> steps;
  // Index 0 holds slot 1, so {0, 0, 0, 2} means that only slot 4 is occupied, by source 2.
  std::array<std::int16_t, 4> slotSources;  // slots 1..4 afterwards
  std::array<double, 4> slotTimes;
};

const BufferCase kCases[] = {
    {"empty buffer: take gives nothing, a put goes to slot 4",
     {{BufferStep::take, 0, 0.0}, {BufferStep::put, 2, 0.5}},
     {0, 0, 0, 2},
     {0, 0, 0, 0.5}},
    {"four fill slots 4 down to 1, a fifth is refused and changes nothing",
     {{BufferStep::put, 1, 1.0},
      {BufferStep::put, 2, 2.0},
      {BufferStep::put, 3, 3.0},
      {BufferStep::put, 1, 4.0},
      {BufferStep::put, 2, 5.0, false}},
     {1, 3, 2, 1},
     {4.0, 3.0, 2.0, 1.0}},
    {"served as a stack: A B C, take C, D into slot 2, then D B A and nothing",
     {{BufferStep::put, 1, 1.0},
      {BufferStep::put, 2, 2.0},
      {BufferStep::put, 3, 3.0},
      {BufferStep::take, 3, 3.0},
      {BufferStep::put, 1, 4.0},
      {BufferStep::take, 1, 4.0},
      {BufferStep::take, 2, 2.0},
      {BufferStep::take, 1, 1.0},
      {BufferStep::take, 0, 0.0}},
     {0, 0, 0, 0},
     {0, 0, 0, 0}},
    {"a taken slot reads source 0 and time 0 again",
     {{BufferStep::put, 3, 0.25}, {BufferStep::put, 2, 0.75}, {BufferStep::take, 2, 0.75}},
     {0, 0, 0, 3},
     {0, 0, 0, 0.25}},
};

TEST(WaitBufferTest, EdgeCases) {
  for (const BufferCase& c : kCases) {
    SCOPED_TRACE(c.name);
    WaitBuffer buffer;
    // Garbage first, so clearBuffer has to do its job.
    for (int i = 1; i <= 4; ++i) {
      buffer.source[i] = 7;
      buffer.arrivalTime[i] = 9.0L;
    }
    clearBuffer(buffer);
    int stepNumber = 0;
    for (const BufferStep& step : c.steps) {
      SCOPED_TRACE(::testing::Message() << "step " << ++stepNumber);
      if (step.op == BufferStep::put) {
        // Starts as the opposite of the expected answer, so a putRequest that leaves the flag
        // untouched fails the step.
        bool accepted = !step.accepted;
        putRequest(step.src, step.time, accepted, buffer);
        EXPECT_EQ(accepted, step.accepted);
      } else {
        // No step expects -1, so a takeRequest that writes nothing is caught even on an empty
        // buffer, where 0 and 0 are expected.
        std::int16_t src = -1;
        Real time = -1.0L;
        takeRequest(src, time, buffer);
        EXPECT_EQ(src, step.src);
        // Exact comparison works because the times in the table are whole numbers or quarters,
        // which binary floating point holds without rounding.
        EXPECT_EQ(time.value(), step.time);
      }
    }
    // Checks all four slots, not just the ones the steps touched, so a refused put that overwrote
    // a waiting request shows up here.
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(buffer.source[i], c.slotSources[i - 1]) << "slot " << i;
      EXPECT_EQ(buffer.arrivalTime[i].value(), c.slotTimes[i - 1]) << "slot " << i;
    }
  }
}

}  // namespace
