// A plain model of one realization in `double`, with no display, no keyboard
// and no stored-real rounding: the same generator, the same Erlang and
// service intervals, the same selection, buffer order, statistics step and
// stopping rule. The realization benchmark runs it as the reference speed,
// and the engine tests compare a whole realization with it.
#pragma once

#include <cmath>
#include <cstdint>

struct PlainRealization {
  std::uint32_t seed = 0;
  double sourceRate[4] = {};
  double deviceRate = 0;

  double interval[4] = {};  // pending arrival interval of source 1..3
  double service = 0;       // pending service interval
  double time = 0;          // model clock
  int k = 0;                // source chosen at the current event
  std::int32_t arrivals[4] = {};
  std::int32_t refusals[4] = {};
  double waitSum[4] = {}, waitSqSum[4] = {};
  double P[4] = {}, M[4] = {}, relErrP[4] = {}, relErrM[4] = {};
  // The waiting requests as a stack: the last one placed is served first.
  int waitingSource[4] = {};
  double waitingSince[4] = {};
  int waiting = 0;

  double uniform() {
    seed = seed * 134775813u + 1u;
    return static_cast<double>(seed ^ 0x80000000u) * (1.0 / 4294967296.0);
  }
  double erlang(double rate) {
    const double u1 = uniform(), u2 = uniform(), u3 = uniform();
    return -1.0 / rate * ((std::log(u1) + std::log(u2)) + std::log(u3));
  }
  void choose() {
    if (interval[1] <= interval[2] && interval[1] <= interval[3]) {
      k = 1;
    } else if (interval[2] <= interval[1] && interval[2] <= interval[3]) {
      k = 2;
    } else {
      k = 3;
    }
  }
  void restart() {
    service = 0;
    for (int s = 1; s <= 3; ++s) interval[s] = erlang(sourceRate[s]);
    choose();
    ++arrivals[k];
    time += interval[k];
    waitingSource[waiting] = k;
    waitingSince[waiting] = time;
    ++waiting;
    interval[k] = erlang(sourceRate[k]);
  }
  // The start of a realization with the generator at `startSeed`.
  void start(std::uint32_t startSeed) {
    seed = startSeed;
    time = 0;
    waiting = 0;
    for (int s = 1; s <= 3; ++s) arrivals[s] = refusals[s] = 0, waitSum[s] = waitSqSum[s] = 0;
    restart();
  }
  // One event; true when afterwards all six measures are below 0.1.
  bool event() {
    choose();
    if (service >= interval[k]) {
      ++arrivals[k];
      time += interval[k];
      if (waiting < 4) {
        waitingSource[waiting] = k;
        waitingSince[waiting] = time;
        ++waiting;
      } else {
        ++refusals[k];
      }
      interval[k] = erlang(sourceRate[k]);
    } else {
      time += service;
      if (waiting > 0) {
        --waiting;
        const int j = waitingSource[waiting];
        const double w = time - waitingSince[waiting];
        waitSum[j] += w;
        waitSqSum[j] += w * w;
        service = 1.0 / deviceRate;
      } else {
        restart();
      }
      const double n = arrivals[k], r = refusals[k];
      if (n != 0) {
        P[k] = r / n;
        M[k] = waitSum[k] / n;
        const double v = std::fabs(waitSqSum[k] / n - (waitSum[k] / n) * (waitSum[k] / n));
        relErrM[k] = M[k] != 0 ? 1.7 * v / (M[k] * std::sqrt(n)) : 10;
      } else {
        P[k] = M[k] = 0;
      }
      relErrP[k] = r != 0 ? std::sqrt((1 - P[k]) / (P[k] * n)) * 1.7 : 10;
    }
    for (int s = 1; s <= 3; ++s) {
      if (!(relErrP[s] < 0.1 && relErrM[s] < 0.1)) return false;
    }
    return true;
  }
};
