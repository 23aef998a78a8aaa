// The M/D/1/K queue worked out on its own, for the tests of the design
// questions: one Poisson stream (or several, whose sum is one), a constant
// service and a buffer of `places` beside the request in service.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace md1k_reference {

// M/D/1/K with K = places + 1 (the request in service is not in the
// buffer), worked out here with no subtraction anywhere, so that a P of
// 1e-9 keeps its digits. The numbers left behind at departures, 0..K-1,
// are a Markov chain: from i to max(i-1, 0) + j with the Poisson chance a_j
// of j arrivals in one service D = 1 / mu (the tail lumped at K-1), solved
// by the elimination of Grassmann, Taksar and Heyman. A service begins
// with s = max(i, 1) in the system (after an idle period of mean 1 / lambda
// when i = 0) and the system holds min(s + N(t), K) at time t of it, N the
// Poisson arrivals; so per service the time full is the integral of
// Pr(N(t) >= K - s) and the time-integral of the number waiting is that of
// min(s + N(t), K) - 1, each a sum of Poisson tails, since the integral of
// Pr(N(t) = n) over [0, D] is Pr(N(D) > n) / lambda. P is the time share
// full (an arrival sees it, PASTA), and M = L / lambda.
struct MD1K {
  double P;  // refused / arrived
  double M;  // mean time in the buffer per arrival, refused ones counting 0
};

inline MD1K md1k(double lambda, double mu, int places) {
  const int K = places + 1;
  const double rho = lambda / mu;
  const double D = 1.0 / mu;
  const int terms = K + 200 + static_cast<int>(20 * rho);
  std::vector<double> a(static_cast<std::size_t>(terms));
  double term = std::exp(-rho);
  for (int j = 0; j < terms; ++j) {
    a[static_cast<std::size_t>(j)] = term;
    term *= rho / (j + 1);
  }
  auto tail = [&](int m) {  // Pr(N(D) >= m), summed from the far end
    double sum = 0.0;
    for (int n = terms - 1; n >= std::max(m, 0); --n) sum += a[static_cast<std::size_t>(n)];
    return sum;
  };
  // The departure chain, then GTH.
  std::vector<std::vector<double>> T(static_cast<std::size_t>(K), std::vector<double>(static_cast<std::size_t>(K)));
  for (int i = 0; i < K; ++i) {
    const int base = std::max(i - 1, 0);
    for (int j = base; j < K - 1; ++j) T[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = a[static_cast<std::size_t>(j - base)];
    T[static_cast<std::size_t>(i)][static_cast<std::size_t>(K - 1)] = tail(K - 1 - base);
  }
  std::vector<double> S(static_cast<std::size_t>(K));
  for (int n = K - 1; n >= 1; --n) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += T[static_cast<std::size_t>(n)][static_cast<std::size_t>(j)];
    S[static_cast<std::size_t>(n)] = s;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        T[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] +=
            T[static_cast<std::size_t>(i)][static_cast<std::size_t>(n)] * T[static_cast<std::size_t>(n)][static_cast<std::size_t>(j)] / s;
      }
    }
  }
  std::vector<double> pi(static_cast<std::size_t>(K));
  pi[0] = 1.0;
  for (int n = 1; n < K; ++n) {
    double in = 0.0;
    for (int i = 0; i < n; ++i) in += pi[static_cast<std::size_t>(i)] * T[static_cast<std::size_t>(i)][static_cast<std::size_t>(n)];
    pi[static_cast<std::size_t>(n)] = in / S[static_cast<std::size_t>(n)];
  }
  double total = 0.0;
  for (double x : pi) total += x;
  for (double& x : pi) x /= total;
  // Per service from s in the system: the integral of Pr(N(t) >= m) over the
  // service is sum_{n >= m} Pr(N(D) > n) / lambda (D itself when m <= 0).
  auto timeAtLeast = [&](int m) {
    if (m <= 0) return D;
    double sum = 0.0;
    for (int n = terms - 2; n >= m; --n) sum += tail(n + 1);
    return sum / lambda;
  };
  double full = 0.0, waiting = 0.0;
  for (int i = 0; i < K; ++i) {
    const int s = std::max(i, 1);
    full += pi[static_cast<std::size_t>(i)] * timeAtLeast(K - s);
    for (int m = 1; m <= K - 1; ++m) waiting += pi[static_cast<std::size_t>(i)] * timeAtLeast(m + 1 - s);
  }
  const double cycle = D + pi[0] / lambda;
  return MD1K{full / cycle, waiting / cycle / lambda};
}

}  // namespace md1k_reference
