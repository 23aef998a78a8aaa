// The exact values of a variant of the textbook model, as either of its
// chains gives them (the continuous-time chain of variant_chain.h, the
// embedded chain at service starts of variant_embedded.h): per source P, M,
// the time in the system T and the number waiting L, the device's
// utilisation U, and how the solve went.
#pragma once

#include <string>
#include <vector>

struct VariantSolution {
  bool solved;
  std::string reason;  // one line when not solved
  std::vector<double> P, M, T, L;  // per source, 0-based
  std::vector<double> arrivalRate, refusalRate, displacedRate;
  double U;
  double states;
  double residual;
  int iterations;      // of the iterative solve; 0 for the direct one
  double selfCheck;
  const char* method;  // "ctmc" or "embedded chain"
};
