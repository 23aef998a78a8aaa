// Dense state reduction with a subtraction-free back-substitution.
#include "theory/state_reduction.h"

#include <algorithm>
#include <cmath>

bool eliminateStates(std::vector<double>& matrix, int size, std::vector<double>& leave) {
  auto at = [&](int row, int col) -> double& { return matrix[static_cast<std::size_t>(row) * size + col]; };
  leave.assign(size, 0.0);
  for (int i = size - 1; i >= 1; --i) {
    // The chance of leaving i for the states 0..i-1 still left.
    double out = 0.0;
    int first = i;
    for (int k = i - 1; k >= 0; --k) {
      if (at(i, k) != 0.0) {
        out += at(i, k);
        first = k;
      }
    }
    if (!(out > 0.0) || !std::isfinite(out)) return false;
    leave[i] = out;
    // Every path through i is folded into the states left.
    for (int j = 0; j < i; ++j) {
      const double into = at(j, i);
      if (into == 0.0) continue;
      const double f = into / out;
      double* rowJ = &at(j, 0);
      const double* rowI = &at(i, 0);
      for (int k = first; k < i; ++k) rowJ[k] += f * rowI[k];
    }
  }
  return true;
}

bool reduceStates(std::vector<double>& matrix, int size, std::vector<double>& stationary) {
  auto at = [&](int row, int col) -> double& { return matrix[static_cast<std::size_t>(row) * size + col]; };
  std::vector<double> leave;
  if (!eliminateStates(matrix, size, leave)) return false;
  // Back-substitution: each state's weight from those taken out after it.
  // The weights can span more than the range of a double between the first
  // and the last state, so they are kept scaled to a largest value near 1.
  stationary.assign(size, 0.0);
  stationary[0] = 1.0;
  for (int i = 1; i < size; ++i) {
    double sum = 0.0;
    for (int j = 0; j < i; ++j) sum += stationary[j] * at(j, i);
    stationary[i] = sum / leave[i];
    // One step grows the weights by at most 1 / leave[i] (about e^500 for
    // the chains solved here), so rescaling at 1e10 never overflows.
    if (stationary[i] > 1e10) {
      const double scale = stationary[i];
      for (int j = 0; j <= i; ++j) stationary[j] /= scale;
    }
  }
  double total = 0.0;
  for (double x : stationary) total += x;
  if (!(total > 0.0) || !std::isfinite(total)) return false;
  for (double& x : stationary) x /= total;
  return true;
}
