// The cost of the number texts the live plot draws: formatFixed(x, 4, 3, 6)
// twice per point, over values like the precision measures of a realization.
#include <chrono>
#include <cstdio>

#include "platform/number_text.h"

namespace {

double nanosecondsPerCall(Extended start, Extended step, int calls) {
  int total = 0;
  const auto begin = std::chrono::steady_clock::now();
  Real x = start;
  for (int i = 0; i < calls; ++i) {
    total += formatFixed(x, 4, 3, 6).length;
    x = x + step;
  }
  const auto end = std::chrono::steady_clock::now();
  if (total == 0) std::puts("");  // keeps the calls from being optimised away
  return std::chrono::duration<double, std::nano>(end - begin).count() / calls;
}

}  // namespace

int main() {
  const int calls = 2000000;
  std::printf("formatFixed(x, 4, 3, 6), measures 0.001..10:   %.1f ns per call\n",
              nanosecondsPerCall(0.001L, 5e-6L, calls));
  std::printf("formatFixed(x, 4, 3, 6), values below 1e-10:  %.1f ns per call\n",
              nanosecondsPerCall(1e-20L, 3e-26L, calls / 20));
  std::printf("formatExponential(x, 23), one value:          ");
  int total = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) total += formatExponential(0.1L + i, 23).length;
  const auto end = std::chrono::steady_clock::now();
  std::printf("%.1f ns per call%s\n", std::chrono::duration<double, std::nano>(end - begin).count() / calls,
              total == 0 ? "?" : "");
  return 0;
}
