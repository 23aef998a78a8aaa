// The embedded chain at service starts of a variant with constant service.
#include "theory/variant_embedded.h"

#include <Eigen/Dense>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "theory/variant_buffer.h"
#include "theory/variant_solution.h"

namespace {

// The largest total event rate of the sources in any phase state (the
// uniformization rate).
double largestEventRate(const VariantModel& m) {
  double total = 0;
  for (int k = 1; k <= m.sourceCount; ++k) {
    const PhaseDescription p = distributionPhases(m.interval[k]);
    double largest = 0;
    for (int i = 0; i < p.count(); ++i) largest = std::max(largest, p.advance[i] + p.finish[i]);
    total += largest;
  }
  return total;
}

// Configurations a service can start with: the buffer less the request taken,
// so at most capacity - 1 waiting (the empty buffer with no places). They are
// the first ones, as the configurations are built by growing length.
int startConfigs(const BufferSpace& space, int capacity) {
  int n = 0;
  while (n < static_cast<int>(space.configs.size()) && space.waiting[n] < std::max(capacity, 1)) ++n;
  return n;
}

double startConfigCount(const VariantModel& m) {
  VariantModel less = m;
  less.capacity = std::max(m.capacity - 1, 0);
  return bufferConfigurations(less);
}

// What happens during a service, per busy state y = config * S + phases:
// the events' rates.
struct BusyRates {
  std::vector<Eigen::Triplet<double>> step;  // rates between states (self-loops included)
  std::vector<double> out;                    // total event rate per state
  std::vector<std::vector<double>> arrival, refusal, displaced;  // per source, per state
};

void buildBusyRates(const VariantModel& m, const BufferSpace& space, const SourcePhases& src, BusyRates& rates) {
  const int n = m.sourceCount;
  const int S = src.states;
  const int configs = static_cast<int>(space.configs.size());
  const int N = configs * S;
  rates.out.assign(N, 0.0);
  rates.arrival.assign(n, std::vector<double>(N, 0.0));
  rates.refusal = rates.arrival;
  rates.displaced = rates.arrival;
  std::vector<int> phase(n);
  for (int s = 0; s < S; ++s) {
    for (int k = 0; k < n; ++k) phase[k] = (s / src.stride[k]) % src.phases[k].count();
    for (int c = 0; c < configs; ++c) {
      const int y = c * S + s;
      for (int k = 0; k < n; ++k) {
        const PhaseDescription& p = src.phases[k];
        const int i = phase[k];
        const int base = s - i * src.stride[k];
        if (p.advance[i] > 0) {
          rates.step.emplace_back(y, c * S + base + (i + 1) * src.stride[k], p.advance[i]);
          rates.out[y] += p.advance[i];
        }
        if (p.finish[i] <= 0) continue;
        rates.out[y] += p.finish[i];
        rates.arrival[k][y] += p.finish[i];
        for (int j = 0; j < p.count(); ++j) {
          if (p.start[j] <= 0) continue;
          const double rate = p.finish[i] * p.start[j];
          const int next = base + j * src.stride[k];
          if (space.pushed[c][k] >= 0) {
            rates.step.emplace_back(y, space.pushed[c][k] * S + next, rate);
          } else {
            const BufferOutcome& o = space.full[c][k];
            if (o.config < 0) {
              rates.refusal[k][y] += rate;
              rates.step.emplace_back(y, c * S + next, rate);
            } else {
              rates.displaced[o.source][y] += rate;
              rates.step.emplace_back(y, o.config * S + next, rate);
            }
          }
        }
      }
    }
  }
}

// The idle device: from phases s, the chance the idle period ends in phases
// s' (absorption), its mean length, and the chance it ends by source k.
struct IdlePeriod {
  Eigen::MatrixXd ends;     // S x S
  Eigen::VectorXd length;   // S
  Eigen::MatrixXd bySource; // S x n
};

void solveIdlePeriod(const VariantModel& m, const SourcePhases& src, IdlePeriod& idle) {
  const int n = m.sourceCount;
  const int S = src.states;
  Eigen::MatrixXd G = Eigen::MatrixXd::Zero(S, S);  // minus the transient generator
  Eigen::MatrixXd absorb = Eigen::MatrixXd::Zero(S, S);
  Eigen::MatrixXd bySource = Eigen::MatrixXd::Zero(S, n);
  std::vector<int> phase(n);
  for (int s = 0; s < S; ++s) {
    for (int k = 0; k < n; ++k) phase[k] = (s / src.stride[k]) % src.phases[k].count();
    for (int k = 0; k < n; ++k) {
      const PhaseDescription& p = src.phases[k];
      const int i = phase[k];
      const int base = s - i * src.stride[k];
      if (p.advance[i] > 0) {
        G(s, s) += p.advance[i];
        G(s, base + (i + 1) * src.stride[k]) -= p.advance[i];
      }
      if (p.finish[i] > 0) {
        G(s, s) += p.finish[i];
        bySource(s, k) += p.finish[i];
        for (int j = 0; j < p.count(); ++j) absorb(s, base + j * src.stride[k]) += p.finish[i] * p.start[j];
      }
    }
  }
  const Eigen::PartialPivLU<Eigen::MatrixXd> lu(G);
  idle.ends = lu.solve(absorb);
  idle.length = lu.solve(Eigen::VectorXd::Ones(S));
  idle.bySource = lu.solve(bySource);
}

// The stationary vector of the stochastic matrix T by state reduction
// (Grassmann, Taksar and Heyman), which only adds, multiplies and divides
// non-negative numbers. T is overwritten.
Eigen::VectorXd stationaryByReduction(Eigen::MatrixXd& T) {
  const int N = static_cast<int>(T.rows());
  std::vector<double> lower(N, 1.0);  // the rate of state k down to the states below it
  for (int k = N - 1; k > 0; --k) {
    double s = 0;
    for (int j = 0; j < k; ++j) s += T(k, j);
    if (!(s > 0)) s = 1e-300;
    lower[k] = s;
    for (int j = 0; j < k; ++j) T(k, j) /= s;
    for (int i = 0; i < k; ++i) {
      const double a = T(i, k);
      if (a == 0) continue;
      for (int j = 0; j < k; ++j) T(i, j) += a * T(k, j);
    }
  }
  Eigen::VectorXd pi(N);
  pi[0] = 1;
  for (int k = 1; k < N; ++k) {
    double sum = 0;
    for (int i = 0; i < k; ++i) sum += pi[i] * T(i, k);
    pi[k] = sum / lower[k];
  }
  return pi / pi.sum();
}

}  // namespace

double embeddedChainStates(const VariantModel& m) {
  double S = 1;
  for (int k = 1; k <= m.sourceCount; ++k) S *= distributionPhases(m.interval[k]).count();
  return startConfigCount(m) * S;
}

bool embeddedChainSolvable(const VariantModel& m, std::string& reason) {
  char text[200];
  const double states = embeddedChainStates(m);
  if (states > kMaxEmbeddedStates) {
    std::snprintf(text, sizeof text, "the embedded chain of constant service has %.0f states; at most %.0f are solved",
                  states, kMaxEmbeddedStates);
    reason = text;
    return false;
  }
  const double rateTime = largestEventRate(m) * m.service.mean;
  if (rateTime > kMaxEmbeddedRateTime) {
    std::snprintf(text, sizeof text,
                  "the sources' largest event rate times the service time is %.0f; the embedded chain takes at most "
                  "%.0f (a faster device)",
                  rateTime, kMaxEmbeddedRateTime);
    reason = text;
    return false;
  }
  return true;
}

void solveEmbeddedChain(const VariantModel& m, VariantSolution& solution) {
  solution.method = "embedded chain";
  if (!embeddedChainSolvable(m, solution.reason)) return;
  const int n = m.sourceCount;
  const double D = m.service.mean;
  BufferSpace space;
  buildBufferSpace(m, space);
  SourcePhases src;
  buildSourcePhases(m, src);
  const int S = src.states;
  const int configs = static_cast<int>(space.configs.size());
  const int N = configs * S;
  const int starts = startConfigs(space, m.capacity) * S;
  solution.states = starts;

  BusyRates rates;
  buildBusyRates(m, space, src, rates);
  const double lambda = std::max(largestEventRate(m), 1e-300);
  // The uniformized step: P = I - diag(out) / lambda + rates / lambda.
  std::vector<Eigen::Triplet<double>> step;
  step.reserve(rates.step.size() + N);
  for (const auto& t : rates.step) step.emplace_back(t.row(), t.col(), t.value() / lambda);
  for (int y = 0; y < N; ++y) step.emplace_back(y, y, 1.0 - rates.out[y] / lambda);
  Eigen::SparseMatrix<double> P(N, N);
  P.setFromTriplets(step.begin(), step.end());

  // The state at D and the time before D, from every start state.
  const double mean = lambda * D;
  Eigen::MatrixXd V = Eigen::MatrixXd::Zero(starts, N);
  for (int x = 0; x < starts; ++x) V(x, x) = 1.0;
  Eigen::MatrixXd end = Eigen::MatrixXd::Zero(starts, N);
  Eigen::MatrixXd time = Eigen::MatrixXd::Zero(starts, N);
  double cumulative = 0;
  int terms = 0;
  for (int t = 0;; ++t) {
    const double weight = std::exp(-mean + t * std::log(mean) - std::lgamma(t + 1.0));
    cumulative += weight;
    end += weight * V;
    time += (std::max(1.0 - cumulative, 0.0) / lambda) * V;
    ++terms;
    if ((t > mean && 1.0 - cumulative < 1e-16) || t > mean + 40 * std::sqrt(mean) + 100) break;
    V = V * P;
  }
  solution.residual = std::max(1.0 - cumulative, 0.0);

  // The next service start: the device takes a waiting request, or idles.
  IdlePeriod idle;
  solveIdlePeriod(m, src, idle);
  Eigen::MatrixXd T = Eigen::MatrixXd::Zero(starts, starts);
  for (int x = 0; x < starts; ++x) {
    for (int y = 0; y < N; ++y) {
      const double e = end(x, y);
      if (e == 0) continue;
      const int c = y / S, s = y % S;
      if (space.served[c].empty()) {
        for (int s2 = 0; s2 < S; ++s2) T(x, s2) += e * idle.ends(s, s2);
      } else {
        for (const BufferOutcome& o : space.served[c]) T(x, o.config * S + s) += e * o.share;
      }
    }
  }
  const Eigen::VectorXd pi = stationaryByReduction(T);

  // Per cycle: the time in each busy state, the idle time and its arrivals.
  const Eigen::RowVectorXd occupied = pi.transpose() * time;
  const Eigen::RowVectorXd ended = pi.transpose() * end;
  double idleTime = 0;
  std::vector<double> idleArrivals(n, 0.0);
  for (int s = 0; s < S; ++s) {
    idleTime += ended[s] * idle.length[s];  // config 0 is the empty buffer
    for (int k = 0; k < n; ++k) idleArrivals[k] += ended[s] * idle.bySource(s, k);
  }
  const double cycle = D + idleTime;
  solution.U = D / cycle;
  solution.selfCheck = 0;
  for (int k = 0; k < n; ++k) {
    double arrivals = idleArrivals[k], refused = 0, displaced = 0, waiting = 0;
    for (int y = 0; y < N; ++y) {
      const double o = occupied[y];
      arrivals += o * rates.arrival[k][y];
      refused += o * rates.refusal[k][y];
      displaced += o * rates.displaced[k][y];
      waiting += o * space.ofSource[y / S][k];
    }
    const double lambdaK = 1.0 / m.interval[k + 1].mean;
    solution.arrivalRate[k] = arrivals / cycle;
    solution.refusalRate[k] = refused / cycle;
    solution.displacedRate[k] = displaced / cycle;
    solution.L[k] = waiting / cycle;
    solution.selfCheck = std::max(solution.selfCheck, std::abs(solution.arrivalRate[k] - lambdaK) / lambdaK);
    solution.P[k] = (solution.refusalRate[k] + solution.displacedRate[k]) / lambdaK;
    solution.M[k] = solution.L[k] / lambdaK;
    const double admitted = lambdaK - solution.refusalRate[k];
    const double served = admitted - solution.displacedRate[k];
    solution.T[k] = admitted > 0 ? (solution.L[k] + served * D) / admitted : 0.0;
  }
  solution.iterations = terms;
  solution.solved = true;
}
