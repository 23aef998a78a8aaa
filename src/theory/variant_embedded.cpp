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
  if (embeddedPlacesApply(m)) return m.capacity;  // the totals 0 .. capacity - 1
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
              if (o.source >= 0) rates.displaced[o.source][y] += rate;  // else the top's label says whose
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
// With `remaining`, also the integral over the service of the time left
// of it while in each state: the integral of (D - u) e^(-rate u)
// (rate u)^t / t! over [0, D] is the sum of tail[j] over j > t, over rate^2.
void serviceSeries(const Eigen::SparseMatrix<double, Eigen::RowMajor>& step, const std::vector<double>& weight,
                   const std::vector<double>& tail, double rate, Eigen::MatrixXd v, Eigen::MatrixXd& end,
                   Eigen::MatrixXd* time, Eigen::MatrixXd* remaining = nullptr) {
  end.setZero(v.rows(), v.cols());
  if (time) time->setZero(v.rows(), v.cols());
  if (remaining) remaining->setZero(v.rows(), v.cols());
  const int terms = static_cast<int>(weight.size());
  std::vector<double> beyond(terms, 0.0);  // the sum of tail[j] over j > t
  for (int t = terms - 2; t >= 0; --t) beyond[t] = beyond[t + 1] + tail[t + 1];
  for (int t = 0; t < terms; ++t) {
    end += weight[t] * v;
    if (time) *time += (tail[t] / rate) * v;
    if (remaining) *remaining += (beyond[t] / (rate * rate)) * v;
    if (t + 1 < terms) v = v * step;
  }
}

// Rows of start states solved at once in serviceSeries: bounds the memory
// of the series to 2 x kSeriesRows x N numbers.
constexpr int kSeriesRows = 256;

// Last-in first-out on the total: the request at place i keeps it, its
// source unchanged, until the device takes it from the top, so the chance
// place i holds source c is followed on the chain of totals with a label.
// A service's records for place i: the total q, and from q = i on the
// label at place i: q < i -> q, else i + (q - i) n + label.
struct PlaceLabels {
  int place, sources, capacity;
  int below(int q) const { return q; }
  int labelled(int q, int label) const { return place + (q - place) * sources + label; }
  int count() const { return place + (capacity + 1 - place) * sources; }
};

// The buffer of place i's service as records: an arrival at q < K moves to
// q + 1 (setting the label when it fills place i); at a full buffer it is
// refused or displaces the top, which is place i's request when i = K.
void buildPlaceRecords(const PlaceLabels& at, bool displacing, BufferSpace& records) {
  const int n = at.sources, K = at.capacity, i = at.place;
  records = BufferSpace{};
  records.configs.resize(at.count());
  records.pushed.assign(at.count(), std::vector<int>(n, -1));
  records.full.assign(at.count(), std::vector<BufferOutcome>(n, BufferOutcome{1.0, -1, -1}));
  for (int q = 0; q <= K; ++q) {
    for (int label = 0; label < (q < i ? 1 : n); ++label) {
      const int r = q < i ? at.below(q) : at.labelled(q, label);
      for (int k = 0; k < n; ++k) {
        if (q < K) {
          records.pushed[r][k] = q + 1 < i ? at.below(q + 1) : at.labelled(q + 1, q + 1 == i ? k : label);
        } else if (displacing) {
          records.full[r][k] = i == K ? BufferOutcome{1.0, at.labelled(K, k), label} : BufferOutcome{1.0, r, -1};
        }
      }
    }
  }
}

// The step matrix of uniformization at `rate` of a service on `records`:
// P = I - diag(out) / rate + rates / rate.
Eigen::SparseMatrix<double, Eigen::RowMajor> uniformizedStep(const VariantModel& m, const BufferSpace& records,
                                                             const SourcePhases& src, double rate, BusyRates& rates) {
  buildBusyRates(m, records, src, rates);
  const int N = static_cast<int>(rates.out.size());
  std::vector<Eigen::Triplet<double>> step;
  step.reserve(rates.step.size() + N);
  for (const auto& t : rates.step) step.emplace_back(t.row(), t.col(), t.value() / rate);
  for (int y = 0; y < N; ++y) step.emplace_back(y, y, 1.0 - rates.out[y] / rate);
  Eigen::SparseMatrix<double, Eigen::RowMajor> P(N, N);
  P.setFromTriplets(step.begin(), step.end());
  return P;
}

// What the places give per service start: the time place i is held by
// each source (waiting), and with a displacing buffer the rate each
// source's requests are displaced from the top (times the time there).
struct PlaceTotals {
  std::vector<double> waiting, displaced;
  std::vector<double> tailMoved;  // the chance a service ends with place K held by each source
};

// For every place i: one service from the stationary starts below i (a
// single series, as only their sum matters) gives the time place i is held
// by each label during those services and the labelled inflow into the
// starts at or above i; the inflow is folded through the reduced chain of
// starts (`reduced`, as eliminateStates leaves it) and back-substituted over
// the starts at or above i, where place i is held the whole service.
void placesOfTheBuffer(const VariantModel& m, const SourcePhases& src, const std::vector<double>& stationary,
                       const std::vector<double>& reduced, const std::vector<double>& topArrivals, double rate,
                       const std::vector<double>& weight, const std::vector<double>& tail, PlaceTotals& totals) {
  const int n = m.sourceCount, K = m.capacity, S = src.states, starts = K * S;
  const double D = m.service.mean;
  const bool displacing = m.whenFull == WhenFull::displaceNewest;
  totals.waiting.assign(n, 0.0);
  totals.displaced.assign(n, 0.0);
  totals.tailMoved.assign(n, 0.0);
  auto at = [&](int row, int col) { return reduced[static_cast<std::size_t>(row) * starts + col]; };
  std::vector<double> leave(starts, 0.0);
  for (int s = 1; s < starts; ++s)
    for (int k = s - 1; k >= 0; --k) leave[s] += at(s, k);
  // First in, first out: only place K, the tail of a full buffer, is held
  // by one request from its arrival to the end of that service.
  for (int i = m.discipline == Discipline::fifo ? K : 1; i <= K; ++i) {
    const PlaceLabels labels{i, n, K};
    BufferSpace records;
    buildPlaceRecords(labels, displacing, records);
    BusyRates rates;
    const Eigen::SparseMatrix<double, Eigen::RowMajor> P = uniformizedStep(m, records, src, rate, rates);
    Eigen::MatrixXd v = Eigen::MatrixXd::Zero(1, labels.count() * S), end, time;
    for (int x = 0; x < i * S; ++x) v(0, labels.below(x / S) * S + x % S) = stationary[x];
    serviceSeries(P, weight, tail, rate, std::move(v), end, &time);
    for (int c = 0; c < n; ++c) {
      for (int q = i; q <= K; ++q)
        for (int s = 0; s < S; ++s) totals.waiting[c] += time(0, labels.labelled(q, c) * S + s);
      if (i == K && displacing)
        for (int s = 0; s < S; ++s) totals.displaced[c] += time(0, labels.labelled(K, c) * S + s) * topArrivals[s];
      if (i == K)
        for (int s = 0; s < S; ++s) totals.tailMoved[c] += end(0, labels.labelled(K, c) * S + s);
    }
    if (i == K) break;  // place K is never held at a service start
    const int first = i * S;
    for (int c = 0; c < n; ++c) {
      // The device takes the top: from q' > i waiting at the end the next
      // start has q' - 1 >= i, place i still c's.
      std::vector<double> inflow(starts, 0.0);
      for (int q = i + 1; q <= K; ++q)
        for (int s = 0; s < S; ++s) inflow[(q - 1) * S + s] = end(0, labels.labelled(q, c) * S + s);
      for (int u = starts - 1; u > first; --u) {
        const double f = inflow[u] / leave[u];
        if (f == 0.0) continue;
        for (int k = first; k < u; ++k) inflow[k] += f * at(u, k);
      }
      std::vector<double> held(starts, 0.0);
      for (int x = first; x < starts; ++x) {
        double sum = inflow[x];
        for (int j = first; j < x; ++j) sum += held[j] * at(j, x);
        held[x] = sum / leave[x];
        totals.waiting[c] += held[x] * D;
      }
    }
  }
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

bool embeddedPlacesApply(const VariantModel& m) {
  if (m.sourceCount < 2 || m.capacity < 1) return false;
  if (m.discipline == Discipline::lifo) return m.whenFull != WhenFull::displaceLowestPriority;
  return m.discipline == Discipline::fifo && m.whenFull == WhenFull::displaceNewest;
}

namespace {

void solveEmbedded(const VariantModel& m, bool words, VariantSolution& solution);

}  // namespace

void solveEmbeddedChain(const VariantModel& m, VariantSolution& solution) { solveEmbedded(m, false, solution); }

void solveEmbeddedChainOnWords(const VariantModel& m, VariantSolution& solution) { solveEmbedded(m, true, solution); }

namespace {

void solveEmbedded(const VariantModel& m, bool words, VariantSolution& solution) {
  solution.method = "embedded chain";
  const bool places = !words && embeddedPlacesApply(m);
  if (places || !embeddedPlacesApply(m)) {
    if (!embeddedChainSolvable(m, solution.reason)) return;
  } else {
    VariantModel onWords = m;
    onWords.whenFull = WhenFull::displaceLowestPriority;  // the same words, not the totals
    if (!embeddedChainSolvable(onWords, solution.reason)) return;
  }
  const int n = m.sourceCount;
  const double D = m.service.mean;
  BufferSpace space;
  if (places) {
    buildTotalBuffer(m, space);
  } else {
    buildBufferSpace(m, space);
  }
  SourcePhases src;
  buildSourcePhases(m, src);
  const int S = src.states;
  const int configs = static_cast<int>(space.configs.size());
  const int N = configs * S;
  const int starts = startConfigs(space, m.capacity) * S;
  solution.states = starts;

  BusyRates rates;
  const double lambda = std::max(largestEventRate(m), 1e-300);
  const Eigen::SparseMatrix<double, Eigen::RowMajor> P = uniformizedStep(m, space, src, lambda, rates);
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
  PlaceTotals placeTotals;
  if (places) {
    std::vector<double> topArrivals(S, 0.0);  // every arrival at a full buffer
    for (int k = 0; k < n; ++k)
      for (int s = 0; s < S; ++s) topArrivals[s] += rates.arrival[k][m.capacity * S + s];
    placesOfTheBuffer(m, src, stationary, T, topArrivals, lambda, weight, tail, placeTotals);
  }

  // One service from the stationary start: its end and the time in each state.
  Eigen::MatrixXd startWeights = Eigen::MatrixXd::Zero(1, N);
  for (int x = 0; x < starts; ++x) startWeights(0, x) = stationary[x];
  Eigen::MatrixXd time, remaining;
  const bool fifoPlaces = places && m.discipline == Discipline::fifo;
  serviceSeries(P, weight, tail, lambda, std::move(startWeights), end, &time, fifoPlaces ? &remaining : nullptr);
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
    if (places) {
      waiting = placeTotals.waiting[k];
      displaced = placeTotals.displaced[k];
    }
    if (fifoPlaces) {
      // First in, first out displacing the newest, from the arrivals' view:
      // placed below place K (from q <= K - 2 waiting) a request is never
      // displaced and waits the service's time left and q services; the tail
      // of a full buffer (waiting above) waits, if the service ends first,
      // K - 1 services more.
      const int K = m.capacity;
      for (int y = 0; y < (K - 1) * S; ++y)
        waiting += rates.arrival[k][y] * (remaining(0, y) + (y / S) * D * occupied[y]);
      waiting += (K - 1) * D * placeTotals.tailMoved[k];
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
  if (places) {
    // The sources' waiting adds up to the total waiting of the chain of totals.
    double total = 0, bySource = 0;
    for (int y = 0; y < N; ++y) total += occupied[y] * (y / S) / cycle;
    for (int k = 0; k < n; ++k) bySource += solution.L[k];
    if (total > 0) solution.selfCheck = std::max(solution.selfCheck, std::abs(bySource - total) / total);
  }
  solution.iterations = terms;
  solution.solved = true;
}

}  // namespace
