// The chain on the total in the buffer, level by level, with the sources of
// the tagged places.
#include "theory/variant_levels.h"

#include <Eigen/Dense>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "theory/state_reduction.h"
#include "theory/variant_buffer.h"
#include "theory/variant_transitions.h"

bool levelChainApplies(const VariantModel& m) {
  if (m.sourceCount < 2 || m.capacity < 1 || m.service.kind == DistributionKind::constant) return false;
  if (m.discipline == Discipline::lifo) return m.whenFull != WhenFull::displaceLowestPriority;
  return m.discipline == Discipline::fifo && m.whenFull == WhenFull::displaceNewest;
}

double levelChainNumbers(const VariantModel& m) {
  double S = 1;
  for (int k = 1; k <= m.sourceCount; ++k) S *= distributionPhases(m.interval[k]).count();
  const double b = S * distributionPhases(m.service).count();
  return (m.capacity + 1) * b * b + (b + S) * (b + S);
}

namespace {

// Level l's states are a contiguous run of the chain's (ChainLayout on the
// total): level 0 the idle ones and the busy ones with none waiting.
struct Levels {
  int top, S, V;
  int first(int l) const { return l == 0 ? 0 : S + l * S * V; }
  int size(int l) const { return l == 0 ? S * (1 + V) : S * V; }
  int level(int index) const { return index < S * (1 + V) ? 0 : (index - S) / (S * V); }
};

// A move between two levels' states (indexes within their levels), with the
// source whose arrival makes it.
struct Move {
  int from, to;
  double rate;
  int source;
};

struct LevelBlocks {
  std::vector<std::vector<Eigen::Triplet<double>>> same, down;  // per level
  std::vector<std::vector<Move>> up;                             // per level: to the level above
  std::vector<Move> displace;                                    // at the top: a newcomer displacing the newest
  std::vector<std::vector<double>> arrival, refusal;             // per source, over the chain's states
};

void collectBlocks(const VariantModel& m, const BufferSpace& space, const ChainLayout& layout, const Levels& L,
                   LevelBlocks& blocks) {
  const int n = m.sourceCount, states = layout.states();
  blocks.same.assign(L.top + 1, {});
  blocks.down.assign(L.top + 1, {});
  blocks.up.assign(L.top + 1, {});
  blocks.arrival.assign(n, std::vector<double>(states, 0.0));
  blocks.refusal = blocks.arrival;
  forEachTransition(m, space, layout, [&](int from, int to, double rate, Flow flow, int source) {
    if (flow == Flow::arrival) {
      blocks.arrival[source][from] += rate;
      return;
    }
    if (flow == Flow::refusal) blocks.refusal[source][from] += rate;
    const int lf = L.level(from), lt = L.level(to);
    const int f = from - L.first(lf), t = to - L.first(lt);
    if (flow == Flow::displaceNewest) {
      blocks.displace.push_back({f, t, rate, source});
      return;
    }
    if (to == from) return;
    if (lt == lf + 1) {
      blocks.up[lf].push_back({f, t, rate, source});
    } else if (lt == lf) {
      blocks.same[lf].emplace_back(f, t, rate);
    } else {
      blocks.down[lf].emplace_back(f, t, rate);
    }
  });
}

Eigen::MatrixXd dense(const std::vector<Eigen::Triplet<double>>& entries, int rows, int cols) {
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(rows, cols);
  for (const auto& e : entries) a(e.row(), e.col()) += e.value();
  return a;
}

// -(a generator block) from the rates between different states, `rates`
// (its diagonal is dropped), and what leaves the block besides, `leaving`:
// the diagonal is their sum, added up, never subtracted.
Eigen::MatrixXd outflowMatrix(Eigen::MatrixXd rates, const Eigen::VectorXd& leaving) {
  rates.diagonal().setZero();
  Eigen::MatrixXd a = -rates;
  a.diagonal() = leaving + rates.rowwise().sum();
  return a;
}

// x = b M^-1 for rows b, from M's factors P M = L U: x^T = P^T L^-T U^-T b^T.
Eigen::MatrixXd timesInverse(const Eigen::MatrixXd& b, const Eigen::PartialPivLU<Eigen::MatrixXd>& lu) {
  Eigen::MatrixXd y = lu.matrixLU().triangularView<Eigen::Upper>().transpose().solve(b.transpose());
  lu.matrixLU().triangularView<Eigen::UnitLower>().transpose().solveInPlace(y);
  return (lu.permutationP().transpose() * y).transpose();
}

// The top-down reduction: the factors of M_1..M_K and the censored rates of
// level 0.
struct Reduction {
  std::vector<Eigen::PartialPivLU<Eigen::MatrixXd>> factor;  // per level >= 1
  Eigen::MatrixXd level0;
  Eigen::PartialPivLU<Eigen::MatrixXd> topWithoutArrivals;  // displacing: the top's block, arrivals leaving it
};

void reduceLevels(const Levels& L, const LevelBlocks& blocks, bool displacing, Reduction& r) {
  r.factor.resize(L.top + 1);
  Eigen::MatrixXd G;  // G_(l+1): where the chain first comes down to level l
  for (int l = L.top; l >= 0; --l) {
    const int b = L.size(l);
    Eigen::MatrixXd rates = dense(blocks.same[l], b, b);
    if (l < L.top) {
      std::vector<Eigen::Triplet<double>> up;
      for (const Move& u : blocks.up[l]) up.emplace_back(u.from, u.to, u.rate);
      Eigen::SparseMatrix<double> Up(b, L.size(l + 1));
      Up.setFromTriplets(up.begin(), up.end());
      rates += Up * G;
    }
    if (l == 0) {
      r.level0 = rates;
      break;
    }
    const Eigen::MatrixXd down = dense(blocks.down[l], b, L.size(l - 1));
    const Eigen::VectorXd completions = down.rowwise().sum();
    if (l == L.top && displacing) {
      Eigen::VectorXd leaving = completions;
      for (const Move& d : blocks.displace) leaving[d.from] += d.rate;
      r.topWithoutArrivals.compute(outflowMatrix(rates, leaving));
      for (const Move& d : blocks.displace) rates(d.from, d.to) += d.rate;
    }
    r.factor[l].compute(outflowMatrix(rates, completions));
    G = r.factor[l].solve(down);
  }
}

// The upward pass: each level's weights in units of its own exponent, and
// with lifo the places' labels (rows of Y: per source), and the labels of
// the top when it displaces.
struct Upward {
  std::vector<Eigen::VectorXd> pi;
  std::vector<Eigen::MatrixXd> labels;  // lifo: per level, sources x states
  Eigen::MatrixXd top;                  // displacing: sources x top states
  std::vector<int> exponent;
  double placesCheck = 0;               // lifo: largest |sum_k Y_(k,l) - l pi_l| / (l max pi_l)
};

void scaleLevel(Upward& u, int l, Eigen::MatrixXd* more) {
  const double largest = u.pi[l].maxCoeff();
  const int e = largest > 0 ? std::ilogb(largest) : 0;
  const double f = std::ldexp(1.0, -e);
  u.pi[l] *= f;
  if (!u.labels.empty()) u.labels[l] *= f;
  if (more) *more *= f;
  u.exponent[l] = (l > 0 ? u.exponent[l - 1] : 0) + e;
}

bool upwardPass(const Levels& L, const LevelBlocks& blocks, Reduction& r, int n, bool lifo, bool displacing,
                Upward& u) {
  u.pi.assign(L.top + 1, {});
  u.exponent.assign(L.top + 1, 0);
  if (lifo) u.labels.assign(L.top + 1, {});
  // Level 0 censored: a rate matrix, reduced as a chain (its diagonal is never read).
  const int b0 = L.size(0);
  std::vector<double> rates(static_cast<std::size_t>(b0) * b0), stationary;
  for (int i = 0; i < b0; ++i)
    for (int j = 0; j < b0; ++j) rates[static_cast<std::size_t>(i) * b0 + j] = i == j ? 0.0 : r.level0(i, j);
  if (!reduceStates(rates, b0, stationary)) return false;
  u.pi[0] = Eigen::Map<const Eigen::VectorXd>(stationary.data(), b0);
  if (lifo) u.labels[0] = Eigen::MatrixXd::Zero(n, L.size(0));
  scaleLevel(u, 0, nullptr);
  for (int l = 1; l <= L.top; ++l) {
    const int b = L.size(l);
    const bool displacingTop = displacing && l == L.top;
    // Row 0: pi's inflow; rows 1..n (lifo): the labels' inflow; with a
    // displacing top the new label at place K is kept apart (entering).
    Eigen::MatrixXd in = Eigen::MatrixXd::Zero(lifo ? 1 + n : 1, b);
    Eigen::MatrixXd entering = Eigen::MatrixXd::Zero(n, b);
    for (const Move& m : blocks.up[l - 1]) {
      const double p = u.pi[l - 1][m.from] * m.rate;
      in(0, m.to) += p;
      if (lifo) {
        in.col(m.to).tail(n) += u.labels[l - 1].col(m.from) * m.rate;
        if (!displacingTop) in(1 + m.source, m.to) += p;
      }
      entering(m.source, m.to) += p;
    }
    const Eigen::MatrixXd x = timesInverse(in, r.factor[l]);
    u.pi[l] = x.row(0).transpose();
    if (lifo) u.labels[l] = x.bottomRows(n);
    if (displacingTop) {
      for (const Move& d : blocks.displace) entering(d.source, d.to) += u.pi[l][d.from] * d.rate;
      u.top = timesInverse(entering, r.topWithoutArrivals);
      if (lifo) u.labels[l] += u.top;
    }
    scaleLevel(u, l, displacingTop ? &u.top : nullptr);
    if (lifo) {
      const Eigen::VectorXd held = u.labels[l].colwise().sum().transpose();
      const double scale = l * u.pi[l].maxCoeff();
      if (scale > 0) u.placesCheck = std::max(u.placesCheck, (held - l * u.pi[l]).cwiseAbs().maxCoeff() / scale);
    }
  }
  return true;
}

// The largest balance residual |(pi Q)_i| relative to the largest flow out
// of a state.
double balanceResidual(const VariantModel& m, const BufferSpace& space, const ChainLayout& layout,
                       const Eigen::VectorXd& pi) {
  Eigen::VectorXd r = Eigen::VectorXd::Zero(pi.size());
  Eigen::VectorXd out = Eigen::VectorXd::Zero(pi.size());
  forEachTransition(m, space, layout, [&](int from, int to, double rate, Flow flow, int) {
    if (flow == Flow::arrival || to == from) return;
    r[to] += pi[from] * rate;
    r[from] -= pi[from] * rate;
    out[from] += rate;
  });
  const double scale = pi.cwiseProduct(out).maxCoeff();
  return scale > 0 ? r.cwiseAbs().maxCoeff() / scale : 0.0;
}

}  // namespace

void solveOnLevels(const VariantModel& m, VariantSolution& solution) {
  const int n = m.sourceCount, K = m.capacity;
  const bool lifo = m.discipline == Discipline::lifo;
  const bool displacing = m.whenFull == WhenFull::displaceNewest;
  solution.method = "ctmc";
  solution.iterations = 0;
  BufferSpace space;
  buildTotalBuffer(m, space);
  ChainLayout layout;
  buildChainLayout(m, space, layout);
  const Levels L{K, layout.sourceStates, layout.service.count()};
  const int states = layout.states();
  solution.states = states;

  LevelBlocks blocks;
  collectBlocks(m, space, layout, L, blocks);
  Reduction reduction;
  reduceLevels(L, blocks, displacing, reduction);
  Upward up;
  if (!upwardPass(L, blocks, reduction, n, lifo, displacing, up)) {
    solution.reason = "the chain with none waiting falls apart into states that do not reach one another";
    return;
  }

  // Every level in units of the largest exponent, then normalized.
  const int largest = *std::max_element(up.exponent.begin(), up.exponent.end());
  std::vector<double> unit(K + 1);
  double total = 0;
  for (int l = 0; l <= K; ++l) {
    unit[l] = std::ldexp(1.0, up.exponent[l] - largest);
    total += unit[l] * up.pi[l].sum();
  }
  Eigen::VectorXd pi(states);
  for (int l = 0; l <= K; ++l) pi.segment(L.first(l), L.size(l)) = up.pi[l] * (unit[l] / total);
  solution.residual = balanceResidual(m, space, layout, pi);
  if (!(solution.residual <= 1e-9) || !pi.allFinite()) {
    char text[120];
    std::snprintf(text, sizeof text, "the chain's solution leaves a balance residual of %.1e (at most 1e-9)",
                  solution.residual);
    solution.reason = text;
    return;
  }

  // The top's labels, normalized: the newest's source at a full buffer.
  const Eigen::MatrixXd top = displacing ? Eigen::MatrixXd(up.top * (unit[K] / total)) : Eigen::MatrixXd();
  const int topFirst = L.first(K), topSize = L.size(K);
  Eigen::VectorXd topArrivals = Eigen::VectorXd::Zero(topSize);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < topSize; ++j) topArrivals[j] += blocks.arrival[k][topFirst + j];
  Eigen::VectorXd topCompletions = Eigen::VectorXd::Zero(topSize);
  for (const auto& d : blocks.down[K]) topCompletions[d.row()] += d.value();
  const std::vector<double> serviceLeft = meanServiceLeft(layout.service);
  const double meanService = m.service.mean;

  double busy = 1;
  for (int s = 0; s < layout.sourceStates; ++s) busy -= pi[s];
  solution.U = busy;
  double served = 0;
  solution.selfCheck = up.placesCheck;
  for (int k = 0; k < n; ++k) {
    const double lambda = 1.0 / m.interval[k + 1].mean;
    for (int i = 0; i < states; ++i) {
      solution.arrivalRate[k] += pi[i] * blocks.arrival[k][i];
      solution.refusalRate[k] += pi[i] * blocks.refusal[k][i];
    }
    if (displacing) solution.displacedRate[k] = top.row(k).dot(topArrivals);
    if (lifo) {
      for (int l = 1; l <= K; ++l) solution.L[k] += up.labels[l].row(k).sum() * (unit[l] / total);
    } else {
      // First in, first out: the arrivals' view. Placed below the top (from
      // q <= K - 2 waiting, the device busy): the service left and q services.
      double wait = 0;
      for (int q = 0; q + 2 <= K; ++q) {
        for (int v = 0; v < L.V; ++v) {
          for (int s = 0; s < L.S; ++s) {
            const int i = layout.busyIndex(q, v, s);
            wait += pi[i] * blocks.arrival[k][i] * (serviceLeft[v] + q * meanService);
          }
        }
      }
      // Placed at the top: the time it is the tail, and K - 1 services for
      // every tail a service completion moves down.
      wait += top.row(k).sum() + (K - 1) * meanService * top.row(k).dot(topCompletions);
      solution.L[k] = wait;
    }
    solution.selfCheck = std::max(solution.selfCheck, std::abs(solution.arrivalRate[k] - lambda) / lambda);
    solution.P[k] = (solution.refusalRate[k] + solution.displacedRate[k]) / lambda;
    solution.M[k] = solution.L[k] / lambda;
    const double admitted = lambda - solution.refusalRate[k];
    const double servedRate = admitted - solution.displacedRate[k];
    served += servedRate;
    solution.T[k] = admitted > 0 ? (solution.L[k] + servedRate * meanService) / admitted : 0.0;
  }
  if (busy > 0) solution.selfCheck = std::max(solution.selfCheck, std::abs(served * meanService - busy) / busy);
  solution.solved = true;
}
