// What a textbook realization's values are, beyond their numbers: an
// estimate with a 95% interval, a value without one, no value at all (the
// source sent no request), or a P of no refusal, which is not 0 but below
// an upper bound. The results table, the report and the terminal all ask
// here, so a value without an interval looks like one everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "batch/batch_steps.h"

// The textbook engine's measure of a value without an interval: 10.
bool withoutInterval(Real measure);
// The source sent no request in the realization: it has no P and no M.
bool withoutRequests(const BatchStep& step, int source);
// The 95% upper bound of a probability when none of `trials` was an event:
// the p with (1 - p)^trials = 0.05, about 3 / trials (the rule of three);
// NaN for no trials.
double zeroEventsBound(double trials);
// P of source k had requests and no refusal: its bound; NaN otherwise.
double zeroRefusalBound(const BatchStep& step, int source);
// The values of `step` without an interval, by source, P before M, as
// "M1 P2 M2 M3"; empty when every value has one.
std::string noIntervalList(const BatchStep& step);
