// The waiting buffer: four places for requests that wait for the device. A
// request goes into the highest-numbered free slot and the lowest-numbered
// occupied slot is served, so the last one placed is served first.
#pragma once

#include <cstdint>

#include "platform/one_based.h"
#include "platform/stored_real.h"

constexpr int bufferCapacity = 4;

struct WaitBuffer {
  OneBased<Real, bufferCapacity> arrivalTime;     // model time the waiting request arrived; 0 when free
  OneBased<std::int16_t, bufferCapacity> source;  // its source 1..3; 0 means the slot is free
};

void clearBuffer(WaitBuffer& buffer);                                              // empties all four slots
void putRequest(std::int16_t src, Real time, bool& accepted, WaitBuffer& buffer);  // accepted = false when full
void takeRequest(std::int16_t& src, Real& time, WaitBuffer& buffer);               // source 0, time 0 when empty

// Both are defined here, so that the event loop, which places or takes a
// request at nearly every event, has them in line.

// Places the request in the highest-numbered free slot; a request that finds
// all four slots occupied is refused and the buffer stays as it was.
inline void putRequest(std::int16_t src, Real time, bool& accepted, WaitBuffer& buffer) {
  accepted = true;
  int i = bufferCapacity;
  while (buffer.source[i] != 0 && i > 1) --i;
  if (buffer.source[i] != 0) {
    accepted = false;
    return;
  }
  buffer.source[i] = src;
  buffer.arrivalTime[i] = time;
  accepted = true;
}

// Takes the lowest-numbered occupied slot. On an empty buffer the search ends
// at the free slot 4, so the result is source 0 and time 0.
inline void takeRequest(std::int16_t& src, Real& time, WaitBuffer& buffer) {
  int i = 1;
  while (buffer.source[i] == 0 && i < bufferCapacity) ++i;
  src = buffer.source[i];
  time = buffer.arrivalTime[i];
  buffer.source[i] = 0;
  buffer.arrivalTime[i] = Real{};  // 0
}
