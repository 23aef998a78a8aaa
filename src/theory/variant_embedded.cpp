// The embedded chain at service starts of a variant with constant service.
#include "theory/variant_embedded.h"

#include <Eigen/Dense>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "theory/state_reduction.h"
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

// The Poisson weights of uniformization at rate x D: weight[t] the chance
// of t events in the service, tail[t] the chance of more than t. Cut where
// what is left is below 1e-16 (with a guard on the count of terms).
void poissonWeights(double mean, std::vector<double>& weight, std::vector<double>& tail) {
  weight.clear();
  tail.clear();
  double cumulative = 0;
  for (int t = 0;; ++t) {
    const double w = std::exp(-mean + t * std::log(mean) - std::lgamma(t + 1.0));
    cumulative += w;
    weight.push_back(w);
    tail.push_back(std::max(1.0 - cumulative, 0.0));
    if ((t > mean && 1.0 - cumulative < 1e-16) || t > mean + 40 * std::sqrt(mean) + 100) break;
  }
}

// One service from the start distributions in the rows of `v` (rows x N):
// the state at D in `end`, and with `time` the time spent in each state
// before D (the step matrix is `step`, the uniformization rate `rate`).
void serviceSeries(const Eigen::SparseMatrix<double, Eigen::RowMajor>& step, const std::vector<double>& weight,
                   const std::vector<double>& tail, double rate, Eigen::MatrixXd v, Eigen::MatrixXd& end,
                   Eigen::MatrixXd* time) {
  end.setZero(v.rows(), v.cols());
  if (time) time->setZero(v.rows(), v.cols());
  const int terms = static_cast<int>(weight.size());
  for (int t = 0; t < terms; ++t) {
    end += weight[t] * v;
    if (time) *time += (tail[t] / rate) * v;
    if (t + 1 < terms) v = v * step;
  }
}

// Rows of start states solved at once in serviceSeries: bounds the memory
// of the series to 2 x kSeriesRows x N numbers.
constexpr int kSeriesRows = 256;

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
  Eigen::SparseMatrix<double, Eigen::RowMajor> P(N, N);
  P.setFromTriplets(step.begin(), step.end());
  std::vector<double> weight, tail;
  poissonWeights(lambda * D, weight, tail);
  solution.residual = tail.back();

  // The next service start from every start state, a block of rows at a
  // time: the state at D, then the device takes a waiting request, or idles.
  IdlePeriod idle;
  solveIdlePeriod(m, src, idle);
  std::vector<double> T(static_cast<std::size_t>(starts) * starts, 0.0);  // row-major
  Eigen::MatrixXd end;
  for (int first = 0; first < starts; first += kSeriesRows) {
    const int rows = std::min(kSeriesRows, starts - first);
    Eigen::MatrixXd v = Eigen::MatrixXd::Zero(rows, N);
    for (int r = 0; r < rows; ++r) v(r, first + r) = 1.0;
    serviceSeries(P, weight, tail, lambda, std::move(v), end, nullptr);
    for (int r = 0; r < rows; ++r) {
      double* into = T.data() + static_cast<std::size_t>(first + r) * starts;
      for (int y = 0; y < N; ++y) {
        const double e = end(r, y);
        if (e == 0) continue;
        const int c = y / S, s = y % S;
        if (space.served[c].empty()) {
          for (int s2 = 0; s2 < S; ++s2) into[s2] += e * idle.ends(s, s2);
        } else {
          for (const BufferOutcome& o : space.served[c]) into[o.config * S + s] += e * o.share;
        }
      }
    }
  }
  // The chain of service starts by state reduction; its states go down at
  // most one level from one start to the next, which the reduction keeps to.
  std::vector<double> stationary;
  if (!reduceStates(T, starts, stationary)) {
    solution.reason = "the embedded chain of constant service falls apart into states that do not reach one another";
    return;
  }

  // One service from the stationary start: its end and the time in each state.
  Eigen::MatrixXd startWeights = Eigen::MatrixXd::Zero(1, N);
  for (int x = 0; x < starts; ++x) startWeights(0, x) = stationary[x];
  Eigen::MatrixXd time;
  serviceSeries(P, weight, tail, lambda, std::move(startWeights), end, &time);
  const Eigen::RowVectorXd occupied = time.row(0);
  const Eigen::RowVectorXd ended = end.row(0);
  const int terms = static_cast<int>(weight.size());

  // Per cycle: the time in each busy state, the idle time and its arrivals.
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
