// The textbook model of the queueing system, beside the program's own: the
// three sources are renewal processes that run on whatever the device does,
// every event happens at its own time, and nothing pending is discarded.
//
// Source k sends requests at Erlang intervals of `shape` exponential phases,
// each of rate sourceRate[k] (mean interval shape / sourceRate[k]); a rate of
// 0 switches the source off. One device serves one request at a time for
// the constant time 1 / deviceRate. A request that finds the device idle is
// served at once (waiting 0); otherwise it waits in the buffer of `capacity`
// places, taken last-in first-out (or first-in first-out) when the device
// becomes free; the request in service is not in the buffer. A request that
// finds every place taken is refused.
//
// Per source: P = refused / arrived, and M = the mean time in the buffer per
// arrived request (a refused one counts 0) = L / (sourceRate / shape), where
// L is the time-average number of the source's requests waiting.
#pragma once

#include <cstdint>

#include "platform/one_based.h"

enum class QueueOrder : std::uint8_t {
  lifo,  // the device takes the request that came last (the default)
  fifo,  // the device takes the request that came first
};

struct TextbookModel {
  OneBased<double, 3> sourceRate;  // per-phase rate of source k; 0: the source is off
  double deviceRate;               // the service time is 1 / deviceRate
  int shape;                       // exponential phases per arrival interval, at least 1
  int capacity;                    // places in the buffer, at least 1
  QueueOrder order;
};

// The defaults of the program's own model: sources 100, 101, 92, shape 3,
// four places, last-in first-out; the device rate is the caller's.
inline TextbookModel defaultTextbookModel(double deviceRate) {
  return TextbookModel{{{100.0, 101.0, 92.0}}, deviceRate, 3, 4, QueueOrder::lifo};
}
