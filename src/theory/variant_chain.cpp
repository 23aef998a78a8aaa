// The variant's chain: its buffer configurations, its states and
// transitions, the sparse solve and the measures.
#include "theory/variant_chain.h"

#include <Eigen/SparseCore>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseLU>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "theory/exact_solution.h"
#include "theory/variant_buffer.h"
#include "theory/variant_embedded.h"
#include "theory/variant_levels.h"
#include "theory/variant_transitions.h"

namespace {

// The gate for solveByEmbeddedChain, which hands over a single shape, taken from source 1, and has
// no way to express displacement. Loosening a test here without extending that mapping would solve
// a different model.
bool embeddedChainFits(const VariantModel& m) {
  if (m.service.kind != DistributionKind::constant || m.sourceCount > 3 || m.capacity < 1) return false;
  if (m.whenFull != WhenFull::refuse) return false;
  if (m.discipline != Discipline::fifo && m.discipline != Discipline::lifo) return false;
  const Distribution& first = m.interval[1];
  for (int k = 1; k <= m.sourceCount; ++k) {
    const Distribution& d = m.interval[k];
    if (d.kind != DistributionKind::exponential && d.kind != DistributionKind::erlang) return false;
    // One shape serves all sources, so sources of 2 and 3 phases fail here even when their mean
    // intervals agree.
    if (d.phases != first.phases) return false;
  }
  return true;
}

// Translates the model for solveTextbookModel and its results back. The arrays on that side are
// indexed by source from 1, those of `solution` from 0, hence the k + 1 throughout.
void solveByEmbeddedChain(const VariantModel& m, VariantSolution& solution) {
  TextbookModel model{};
  for (int k = 1; k <= 3; ++k) {
    // This is the rate of one phase, not of arrivals: 3 phases with a mean interval of 6 give 3 /
    // 6 = 0.5. Sources beyond sourceCount get rate 0.
    model.sourceRate[k] = k <= m.sourceCount ? m.interval[k].phases / m.interval[k].mean : 0.0;
  }
  model.deviceRate = 1.0 / m.service.mean;
  model.shape = m.interval[1].phases;
  model.capacity = m.capacity;
  model.order = m.discipline == Discipline::fifo ? QueueOrder::fifo : QueueOrder::lifo;
  ExactSolution exact;
  solveTextbookModel(model, exact);
  solution.method = "embedded chain";
  if (!exact.solved) {
    solution.solved = false;
    solution.reason = exact.reason;
    return;
  }
  const int n = m.sourceCount;
  for (int k = 0; k < n; ++k) {
    const double lambda = 1.0 / m.interval[k + 1].mean;
    solution.P[k] = exact.P[k + 1];
    solution.M[k] = exact.M[k + 1];
    solution.L[k] = exact.L[k + 1];
    solution.arrivalRate[k] = exact.arrivalRate[k + 1];
    solution.refusalRate[k] = lambda * exact.P[k + 1];
    solution.displacedRate[k] = 0;
    const double accepted = lambda - solution.refusalRate[k];
    // Nothing is displaced here, so each accepted request is also served. With L = 0.5, 0.25
    // accepted per unit time and a service of 2, T = (0.5 + 0.5) / 0.25 = 4: a wait of 2 and the
    // service. Where nothing is accepted, T is 0.
    solution.T[k] = accepted > 0 ? (exact.L[k + 1] + accepted * m.service.mean) / accepted : 0.0;
  }
  solution.U = exact.busy;
  solution.states = exact.chainStates;
  solution.residual = exact.truncation;
  solution.selfCheck = exact.selfCheck;
  solution.solved = true;
}

}  // namespace

namespace {

// The chain's states with `configs` configurations of the buffer.
double chainStates(const VariantModel& m, double configs) {
  // Kept in double, so that a count far beyond the range of int can still be compared with the
  // limit and printed.
  double sourceStates = 1;
  for (int k = 1; k <= m.sourceCount; ++k) sourceStates *= distributionPhases(m.interval[k]).count();
  // An idle device has an empty buffer and no service phase, so it adds the source phases just
  // once. With 4 source states, 3 configurations and 2 service phases: 4 * (1 + 3 * 2) = 28.
  return sourceStates * (1 + configs * distributionPhases(m.service).count());
}

}  // namespace

double variantChainStates(const VariantModel& m) {
  if (!allPhaseType(m)) return 0;
  // Where only the total waiting is kept, the configurations are the numbers 0 to capacity, hence
  // capacity + 1.
  return chainStates(m, bufferTotalSuffices(m) || levelChainApplies(m) ? m.capacity + 1 : bufferConfigurations(m));
}

bool variantSolvable(const VariantModel& m, std::string& reason) {
  for (int k = 1; k <= m.sourceCount; ++k) {
    if (!isPhaseType(m.interval[k])) {
      reason = "source " + std::to_string(k) + " has " + distributionName(m.interval[k].kind) +
               " intervals, which have no finite phase description, so there is no exact solution; "
               "simulate without --exact";
      return false;
    }
  }
  // The order matters: a model that fits the textbook solver is accepted before the size limits of
  // the variant's own embedded chain are tried. Only the second call can write `reason`.
  if (m.service.kind == DistributionKind::constant) return embeddedChainFits(m) || embeddedChainSolvable(m, reason);
  if (!isPhaseType(m.service)) {
    reason = "uniform service has no finite phase description, so there is no exact solution; simulate without "
             "--exact";
    return false;
  }
  if (levelChainApplies(m)) {
    const double numbers = levelChainNumbers(m);
    if (numbers <= kMaxLevelNumbers) return true;
    // The states of one level: the service phases times the phases of every source. Used only for
    // the message, as the limit is on the numbers held.
    double level = distributionPhases(m.service).count();
    for (int k = 1; k <= m.sourceCount; ++k) level *= distributionPhases(m.interval[k]).count();
    char text[200];
    std::snprintf(text, sizeof text,
                  "the exact chain on levels holds %.0f numbers (%d levels of %.0f states); at most %.0f are held",
                  numbers, m.capacity + 1, level, kMaxLevelNumbers);
    reason = text;
    return false;
  }
  const double states = variantChainStates(m);
  if (states > kMaxVariantStates) {
    char text[160];
    std::snprintf(text, sizeof text, "the exact chain has %.0f states; at most %.0f are solved", states,
                  kMaxVariantStates);
    reason = text;
    return false;
  }
  return true;
}

namespace {

void solveChain(const VariantModel& m, bool words, VariantSolution& solution);

// A source refused nearly always (a device far too slow) has P within
// rounding of 1, and the chain's rounding can carry it a few units of the
// last digits beyond; a probability and the device's busy share are kept
// to [0, 1], well inside the solution's accuracy.
void keepShares(VariantSolution& solution) {
  // An unsolved result keeps whatever was written before the failure.
  if (!solution.solved) return;
  for (double& p : solution.P) p = std::clamp(p, 0.0, 1.0);
  solution.U = std::clamp(solution.U, 0.0, 1.0);
}

}  // namespace

void solveVariantOnWords(const VariantModel& m, VariantSolution& solution) {
  solveChain(m, true, solution);
  keepShares(solution);
}

void solveVariant(const VariantModel& m, VariantSolution& solution) {
  solveChain(m, false, solution);
  keepShares(solution);
}

namespace {

// Picks the method, then for the sparse solve builds the chain, solves it, checks the balance and
// only then derives the measures. A return before the end of that path leaves `reason` set and
// never marks the solution solved.
void solveChain(const VariantModel& m, bool words, VariantSolution& solution) {
  solution = VariantSolution{};
  const int n = m.sourceCount;
  for (auto* v : {&solution.P, &solution.M, &solution.T, &solution.L, &solution.arrivalRate, &solution.refusalRate,
                  &solution.displacedRate}) {
    // The solvers for constant service write these vectors by index without resizing them, so they
    // must have n entries before any hand-over.
    v->assign(n, 0.0);
  }
  solution.method = "ctmc";
  if (!variantSolvable(m, solution.reason)) return;
  if (m.service.kind == DistributionKind::constant) {
    if (embeddedChainFits(m)) {
      solveByEmbeddedChain(m, solution);
    } else {
      solveEmbeddedChain(m, solution);
    }
    return;
  }

  if (!words && levelChainApplies(m)) {
    solveOnLevels(m, solution);
    return;
  }
  // variantSolvable may have measured the reduced chain, so the words need their own check. Two
  // sources and 10 places have 11 totals but 1 + 2 + 4 + ... + 1024 = 2047 words.
  if (words && chainStates(m, bufferConfigurations(m)) > kMaxVariantStates) {
    char text[160];
    std::snprintf(text, sizeof text, "the exact chain has %.0f states; at most %.0f are solved",
                  chainStates(m, bufferConfigurations(m)), kMaxVariantStates);
    solution.reason = text;
    return;
  }

  // First come first served and refusing: the total waiting suffices, and M
  // comes from what each arrival sees (see bufferTotalSuffices).
  const bool totals = !words && bufferTotalSuffices(m);
  BufferSpace space;
  if (totals) {
    buildTotalBuffer(m, space);
  } else {
    buildBufferSpace(m, space);
  }
  ChainLayout layout;
  buildChainLayout(m, space, layout);
  const int states = layout.states();
  solution.states = states;

  // Q transposed: entry (to, from) = rate; the diagonal gathers what leaves.
  std::vector<Eigen::Triplet<double>> entries;
  std::vector<double> outRate(states, 0.0);
  forEachTransition(m, space, layout, [&](int from, int to, double rate, Flow flow, int) {
    // Arrival records are counted in the measures below and are no entries of Q. A transition back
    // to its own state would add the same rate to the inflow and the outflow, so it drops out of
    // the balance.
    if (flow == Flow::arrival || to == from) return;
    entries.emplace_back(to, from, rate);
    outRate[from] += rate;
  });
  // Each column now sums to zero. Transitions sharing a pair of states may stay separate entries,
  // since setFromTriplets adds duplicates.
  for (int i = 0; i < states; ++i) entries.emplace_back(i, i, -outRate[i]);
  // pi_0 (idle, every source in its first phase) is fixed at 1 and its
  // balance equation dropped: the rest is a sparse system as sparse as Q,
  // A x = b over states 1.., with b = -(the rates out of state 0).
  const int m1 = states - 1;
  std::vector<Eigen::Triplet<double>> system;
  system.reserve(entries.size());
  Eigen::VectorXd b = Eigen::VectorXd::Zero(m1);
  for (const auto& e : entries) {
    // The balance equations add up to zero, so the one dropped follows from the others.
    if (e.row() == 0) continue;
    if (e.col() == 0) {
      // Indexes shift down by one as state 0 leaves the system: a rate of 2 from state 0 to state
      // 3 makes b[2] = -2, while an entry (3, 5) moves to (2, 4).
      b[e.row() - 1] -= e.value();
    } else {
      system.emplace_back(e.row() - 1, e.col() - 1, e.value());
    }
  }
  Eigen::VectorXd pi = Eigen::VectorXd::Zero(states);
  pi[0] = 1.0;
  Eigen::SparseMatrix<double> A(m1, m1);
  if (m1 > 0) {
    A.setFromTriplets(system.begin(), system.end());
    A.makeCompressed();
    Eigen::VectorXd x;
    bool iterated = false;
    // BiCGSTAB can break down (a zero inner product) on these chains; it is
    // tried with a lean preconditioner, then a fuller one, then left for LU.
    const struct {
      double dropTolerance;
      int fillFactor;
    } attempts[] = {{1e-3, 2}, {1e-5, 4}};
    // Systems of up to kDirectSolveStates unknowns skip both iterative stages and go straight to
    // LU.
    for (int a = 0; a < 2 && !iterated && m1 > kDirectSolveStates; ++a) {
      Eigen::BiCGSTAB<Eigen::SparseMatrix<double>, Eigen::IncompleteLUT<double>> solver;
      solver.preconditioner().setDroptol(attempts[a].dropTolerance);
      solver.preconditioner().setFillfactor(attempts[a].fillFactor);
      solver.setTolerance(kIterativeTolerance);
      solver.setMaxIterations(kMaxIterations);
      solver.compute(A);
      if (solver.info() != Eigen::Success) continue;
      x = solver.solve(b);
      solution.iterations = static_cast<int>(solver.iterations());
      // A result counts only if the solver reports convergence and every entry is finite;
      // otherwise the next attempt starts afresh.
      iterated = solver.info() == Eigen::Success && x.allFinite();
    }
    if (!iterated && m1 > kDirectSolveStates) {
      // The incomplete LU can come out unusable (the iteration breaks down
      // at once, with counts per source over many places); the diagonal
      // alone then serves.
      Eigen::BiCGSTAB<Eigen::SparseMatrix<double>, Eigen::DiagonalPreconditioner<double>> solver;
      solver.setTolerance(kIterativeTolerance);
      solver.setMaxIterations(kMaxIterations);
      solver.compute(A);
      x = solver.solve(b);
      solution.iterations = static_cast<int>(solver.iterations());
      iterated = solver.info() == Eigen::Success && x.allFinite();
    }
    if (!iterated) {
      // The direct solve, also where the iteration broke down.
      Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
      lu.compute(A);
      if (lu.info() != Eigen::Success) {
        solution.reason = "the chain's sparse factorization failed";
        return;
      }
      x = lu.solve(b);
      x += lu.solve(b - A * x);  // one step of refinement
      solution.iterations = 0;
    }
    pi.tail(m1) = x;
  }
  // pi[0] was fixed at 1 only to pin the scale, so the values become probabilities here.
  pi /= pi.sum();

  // The residual is taken over the full Q, including the equation dropped from the system.
  Eigen::SparseMatrix<double> Qt(states, states);
  Qt.setFromTriplets(entries.begin(), entries.end());
  const Eigen::VectorXd r = Qt * pi;
  double scale = 0;
  // Dividing by the largest flow out of a state makes the residual independent of the time unit.
  for (int i = 0; i < states; ++i) scale = std::max(scale, std::abs(pi[i]) * outRate[i]);
  solution.residual = scale > 0 ? r.cwiseAbs().maxCoeff() / scale : 0.0;
  // Written as a negated comparison so that a NaN residual is refused too.
  if (!(solution.residual <= 1e-9)) {
    char text[120];
    std::snprintf(text, sizeof text, "the chain's solution leaves a balance residual of %.1e (at most 1e-9)",
                  solution.residual);
    solution.reason = text;
    return;
  }
  // Small negative entries from rounding are cut only after the residual check, so the cut cannot
  // hide a poor solution from it. The sum changes, hence the second normalization.
  for (int i = 0; i < states; ++i) pi[i] = std::max(pi[i], 0.0);
  pi /= pi.sum();

  // The measures.
  const std::vector<double> serviceLeft = meanServiceLeft(layout.service);
  std::vector<double> waitFlow(n, 0.0);  // totals: sum over arrivals into the buffer of their mean wait
  // Walks the same transitions again, now weighted by pi, so each rate becomes a flow. Self-loops
  // count here: a refusal may leave the state unchanged.
  forEachTransition(m, space, layout, [&](int from, int, double rate, Flow flow, int source) {
    const double f = pi[from] * rate;
    if (flow == Flow::arrival) solution.arrivalRate[source] += f;
    // The idle states come first, one per source state; an arrival there waits for nothing and
    // adds no wait.
    if (totals && flow == Flow::arrival && from >= layout.sourceStates) {
      // Undoes the index of a busy state. With 4 source states and 2 service phases, from = 22
      // gives cv = (22 - 4) / 4 = 4, so q = 2 waiting and service phase v = 0.
      const int cv = (from - layout.sourceStates) / layout.sourceStates;
      const int q = cv / layout.service.count();
      const int v = cv % layout.service.count();
      // A newcomer waits out the service under way and one full service for each request ahead:
      // with 1 left, q = 2 and a mean of 3, that is 7. At q = capacity it is refused and adds
      // nothing.
      if (q < m.capacity) waitFlow[source] += f * (serviceLeft[v] + q * m.service.mean);
    }
    if (flow == Flow::refusal) solution.refusalRate[source] += f;
    if (flow == Flow::displacement) solution.displacedRate[source] += f;
  });
  double busy = 0;
  for (int c = 0; c < layout.configs; ++c) {
    for (int v = 0; v < layout.service.count(); ++v) {
      for (int s = 0; s < layout.sourceStates; ++s) {
        const double p = pi[layout.busyIndex(c, v, s)];
        busy += p;
        // With totals, ofSource holds only zeros, so L stays 0 here and is filled from waitFlow
        // below.
        for (int k = 0; k < n; ++k) solution.L[k] += p * space.ofSource[c][k];
      }
    }
  }
  solution.U = busy;
  double served = 0;
  solution.selfCheck = 0;
  for (int k = 0; k < n; ++k) {
    const double lambda = 1.0 / m.interval[k + 1].mean;
    solution.selfCheck = std::max(solution.selfCheck, std::abs(solution.arrivalRate[k] - lambda) / lambda);
    solution.P[k] = (solution.refusalRate[k] + solution.displacedRate[k]) / lambda;
    if (totals) solution.L[k] = waitFlow[k];  // Little: the source's mean number waiting
    // Averaged over all arrivals of the source, the refused ones included with a wait of zero.
    solution.M[k] = solution.L[k] / lambda;
    const double admitted = lambda - solution.refusalRate[k];
    const double servedRate = admitted - solution.displacedRate[k];
    served += servedRate;
    // Averaged over admitted requests only. Those displaced later contribute their waiting through
    // L but no service time.
    solution.T[k] = admitted > 0 ? (solution.L[k] + servedRate * m.service.mean) / admitted : 0.0;
  }
  // The busy share must equal the rate served, summed over the sources, times the mean service
  // time; the larger of this and the arrival errors is kept.
  if (busy > 0) solution.selfCheck = std::max(solution.selfCheck, std::abs(served * m.service.mean - busy) / busy);
  solution.solved = true;
}

}  // namespace
