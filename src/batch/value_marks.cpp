// What a textbook realization's values are: with or without an interval,
// absent, or bounded.
#include "batch/value_marks.h"

#include <cmath>

#include "textbook/batch_means.h"

// Classifies a realization's values from its request and refusal counts and its relative errors,
// all tests sharing the same two questions: was there a request, and did an interval form. The
// negated comparison makes a NaN error count as no interval.
bool withoutInterval(Real measure) { return !(measure.value() < kUnformedRelErr); }

bool withoutRequests(const BatchStep& step, int source) { return step.arrivals[source] == 0; }

// Solved as p = 1 - exp(ln 0.05 / trials); expm1 keeps the digits when p is tiny. For 100 trials
// the exponent is about -0.02996 and the bound about 0.0295.
double zeroEventsBound(double trials) { return trials > 0 ? -std::expm1(std::log(0.05) / trials) : NAN; }

double zeroRefusalBound(const BatchStep& step, int source) {
  if (step.refusals[source] != 0 || withoutRequests(step, source)) return NAN;
  return zeroEventsBound(static_cast<double>(step.arrivals[source]));
}

std::string noIntervalList(const BatchStep& step) {
  std::string list;
  for (int k = 1; k <= 3; ++k) {
    const std::string n = std::to_string(k);
    // A source without requests is listed for both P and M, whatever its relative errors hold.
    const bool none = withoutRequests(step, k);
    if (none || withoutInterval(step.relErrP[k])) list += (list.empty() ? "P" : " P") + n;
    if (none || withoutInterval(step.relErrM[k])) list += (list.empty() ? "M" : " M") + n;
  }
  return list;
}
