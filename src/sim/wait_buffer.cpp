// The waiting buffer of the device: four places searched from the top for a
// new request and from the bottom for the next one to serve, so the waiting
// requests form one block at the top and the last one placed is served first.
#include "sim/wait_buffer.h"

void clearBuffer(WaitBuffer& buffer) {
  for (int i = 1; i <= bufferCapacity; ++i) {
    buffer.source[i] = 0;
    buffer.arrivalTime[i] = 0.0L;
  }
}

// Places the request in the highest-numbered free slot; a request that finds
// all four slots occupied is refused and the buffer stays as it was.
void putRequest(std::int16_t src, Real time, bool& accepted, WaitBuffer& buffer) {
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
void takeRequest(std::int16_t& src, Real& time, WaitBuffer& buffer) {
  int i = 1;
  while (buffer.source[i] == 0 && i < bufferCapacity) ++i;
  src = buffer.source[i];
  time = buffer.arrivalTime[i];
  buffer.source[i] = 0;
  buffer.arrivalTime[i] = Real{};  // 0
}
