// What --solve asks: the design question put to the model (which device
// rate, or how many buffer places, keeps every source below its targets),
// as the option table reads it into BatchOptions.
#pragma once

enum class SolveQuestion {
  none,      // no --solve: a sweep
  rate,      // --solve rate: the smallest device rate that meets the targets
  capacity,  // --solve capacity: the smallest buffer that meets them at --rate
};

struct SolveSettings {
  SolveQuestion question;
  double targetP;     // --target-p: every source's refusal probability at most this
  bool targetMGiven;  // --target-m given
  double targetM;     // --target-m: every source's mean wait at most this
  double rate;        // --rate: the device rate of --solve capacity
  int verify;         // --verify N: replications of the simulation at the answer; 0: none
};
