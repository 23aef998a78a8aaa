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
