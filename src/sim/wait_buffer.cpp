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
