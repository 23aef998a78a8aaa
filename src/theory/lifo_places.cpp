// Last-in first-out waiting per source from the places of the buffer: per
// place a labelled service transient, the inflow folded through the
// reduced count chain, and the labels' shares by back-substitution.
#include "theory/lifo_places.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "theory/service_transient.h"

namespace {

// Records of a service for place i: the count in the buffer, 0..capacity;
// below i one record per count, from i on one per count and label at place
// i. Record numbers grow with the count, so "at most a arrivals" reads as
// "count at most a".
struct PlaceRecords {
  int place;
  int sources;
  int capacity;
  int below(int count) const { return count; }
  int labelled(int count, int label) const { return place + (count - place) * sources + label; }
};

void makePlaceRecords(const PlaceRecords& place, ArrivalRecords& records) {
  const int n = place.sources, K = place.capacity, i = place.place;
  records.cap = K;
  records.count = i + (K + 1 - i) * n;
  records.atMost.assign(K + 1, 0);
  for (int count = 0; count <= K; ++count) records.atMost[count] = count < i ? count + 1 : i + (count - i + 1) * n;
  records.append.assign(static_cast<std::size_t>(records.count) * n, 0);
  for (int count = 0; count < i; ++count)
    for (int c = 0; c < n; ++c)
      records.append[static_cast<std::size_t>(place.below(count)) * n + c] =
          count + 1 < i ? place.below(count + 1) : place.labelled(i, c);
  for (int count = i; count <= K; ++count)
    for (int label = 0; label < n; ++label)
      for (int c = 0; c < n; ++c)
        records.append[static_cast<std::size_t>(place.labelled(count, label)) * n + c] =
            place.labelled(std::min(count + 1, K), label);
}

// Weights per state with an exponent per level, as LevelWeights: state s
// of level l weighs value[s] * 2^exponent[l].
struct Scaled {
  std::vector<double> value;
  std::vector<int> exponent;
};

// Scales level `level` of `x` to a largest value in [1, 2) (or leaves it
// when it is all 0).
void rescaleLevel(Scaled& x, int level, int size) {
  double* v = x.value.data() + static_cast<std::size_t>(level) * size;
  const double largest = *std::max_element(v, v + size);
  if (!(largest > 0.0)) return;
  const int e = std::ilogb(largest);
  for (int q = 0; q < size; ++q) v[q] = std::ldexp(v[q], -e);
  x.exponent[level] += e;
}

// The inflow with one label folded from the top down through the reduced
// chain: inflow(k) gains inflow(u) / leave(u) * a(u, k) for every state
// k < u of place i's range, which lies on u's level or the one below. What
// a level passes down is gathered in its own units and added to the level
// below once that level is reached, both scaled to the larger: an inflow
// at the top may be 10^1000 times smaller than the top's weight and still
// decide the labels below.
void foldInflow(const CountChain& chain, int place, Scaled& inflow, std::vector<double>& down) {
  const int size = chain.size, n = chain.states, K = chain.capacity;
  for (int level = K - 1; level >= place; --level) {
    double* v = inflow.value.data() + static_cast<std::size_t>(level) * size;
    if (level + 1 < K) {  // what the level above passed down, in its units
      const int from = inflow.exponent[level + 1];
      double largestDown = 0.0, largestHere = 0.0;
      for (int q = 0; q < size; ++q) {
        largestDown = std::max(largestDown, down[q]);
        largestHere = std::max(largestHere, v[q]);
      }
      if (largestDown > 0.0) {
        if (largestHere > 0.0) {
          const int units = std::max(inflow.exponent[level] + std::ilogb(largestHere), from + std::ilogb(largestDown));
          for (int q = 0; q < size; ++q)
            v[q] = std::ldexp(v[q], inflow.exponent[level] - units) + std::ldexp(down[q], from - units);
          inflow.exponent[level] = units;
        } else {
          std::copy(down.begin(), down.end(), v);
          inflow.exponent[level] = from;
        }
      }
    }
    rescaleLevel(inflow, level, size);
    std::fill(down.begin(), down.end(), 0.0);
    for (int u = (level + 1) * size - 1; u >= level * size; --u) {
      const double f = inflow.value[u] / chain.leave[u];
      if (f == 0.0) continue;
      for (int k = level * size; k < u; ++k) inflow.value[k] += f * chain.matrix[static_cast<std::size_t>(k) * n + u];
      if (level == place) continue;
      for (int k = (level - 1) * size; k < level * size; ++k)
        down[k - (level - 1) * size] += f * chain.matrix[static_cast<std::size_t>(k) * n + u];
    }
  }
}

// What place i's labels need, kept from one place to the next.
struct PlaceWork {
  ArrivalRecords records;
  ServiceTransient transient;
  std::vector<double> from, to, down;
  Scaled inflow[3];             // per label: the inflow into each state
  std::vector<double> held[3];  // per label: the weight of the states whose place i it holds
};

// Step 1: the service begun from the states below place i, in units of the
// largest level below i (returned); adds to `waiting` the time place i is
// held by each label during those services.
int serviceFromBelow(const PhaseSpace& space, const LevelWeights& weights, const PoissonWeights& poisson,
                     const PlaceRecords& place, PlaceWork& work, double waiting[3]) {
  const int n = space.sources, size = space.size, i = place.place;
  makePlaceRecords(place, work.records);
  int units = weights.exponent[0];
  for (int level = 1; level < i; ++level) units = std::max(units, weights.exponent[level]);
  work.from.assign(static_cast<std::size_t>(work.records.count) * size, 0.0);
  for (int s = 0; s < i * size; ++s)
    work.from[static_cast<std::size_t>(place.below(s / size)) * size + s % size] =
        std::ldexp(weights.mantissa[s], weights.exponent[s / size] - units);
  sumServiceSeries(space, work.records, poisson, i - 1, n * (space.shape - 1), false, work.transient, work.from,
                   work.to);
  for (int c = 0; c < n; ++c) {
    double t = 0.0;
    for (int count = i; count <= place.capacity; ++count)
      for (int q = 0; q < size; ++q)
        t += work.transient.time[static_cast<std::size_t>(place.labelled(count, c)) * size + q];
    waiting[c] += std::ldexp(t, units - weights.top) / weights.sum;
  }
  return units;
}

// Step 2: the chain comes in at (count - 1, q) with label c, count - 1 >= i,
// from the services of step 1; that inflow is folded through the reduced
// chain.
void labelledInflow(const CountChain& chain, const PlaceRecords& place, int units, PlaceWork& work) {
  const int size = chain.size, states = chain.states;
  work.down.assign(size, 0.0);
  for (int c = 0; c < place.sources; ++c) {
    Scaled& inflow = work.inflow[c];
    inflow.value.assign(states, 0.0);
    inflow.exponent.assign(chain.capacity, units);
    for (int s = place.place * size; s < states; ++s)
      inflow.value[s] =
          work.transient.end[static_cast<std::size_t>(place.labelled(s / size + 1, c)) * size + s % size];
    foldInflow(chain, place.place, inflow, work.down);
  }
}

// Step 3: back-substitution of the labelled weights, level by level upwards,
// each in the units of its own level: the share of label c in a state is its
// inflow plus what comes from the states below that c holds, over the same
// for all labels. A service begun there holds place i for its whole length.
void labelShares(const CountChain& chain, const LevelWeights& weights, const PlaceRecords& place,
                 double serviceTime, PlaceWork& work, double waiting[3]) {
  const int n = place.sources, size = chain.size, states = chain.states, i = place.place;
  for (int c = 0; c < n; ++c) work.held[c].resize(states, 0.0);
  for (int s = i * size; s < states; ++s) {
    const int level = s / size;
    const double* into = chain.matrix.data() + static_cast<std::size_t>(s) * states;
    double part[3], total = 0.0;
    for (int c = 0; c < n; ++c) {
      const std::vector<double>& held = work.held[c];
      double sum = std::ldexp(work.inflow[c].value[s], work.inflow[c].exponent[level] - weights.exponent[level]);
      for (int below = i; below < level; ++below) {
        double p = 0.0;
        for (int j = below * size; j < (below + 1) * size; ++j) p += held[j] * into[j];
        if (p != 0.0) sum += std::ldexp(p, weights.exponent[below] - weights.exponent[level]);
      }
      for (int j = level * size; j < s; ++j) sum += held[j] * into[j];
      part[c] = sum;
      total += sum;
    }
    for (int c = 0; c < n; ++c) {
      const double share = total > 0.0 ? part[c] / total : 0.0;
      work.held[c][s] = share * weights.mantissa[s];
      waiting[c] += serviceTime * share * weights.probability[s];
    }
  }
}

}  // namespace

void lifoWaitingByPlace(const PhaseSpace& space, const CountChain& chain, const LevelWeights& weights,
                        const PoissonWeights& poisson, double serviceTime, double waiting[3], int& terms) {
  const int n = space.sources, K = chain.capacity;
  for (int c = 0; c < n; ++c) waiting[c] = 0.0;
  PlaceWork work;
  for (int i = 1; i <= K; ++i) {
    const PlaceRecords place{i, n, K};
    const int units = serviceFromBelow(space, weights, poisson, place, work, waiting);
    terms = std::max(terms, work.transient.terms);
    if (i == K) break;  // place K is left at the end of every service that fills it
    labelledInflow(chain, place, units, work);
    labelShares(chain, weights, place, serviceTime, work, waiting);
  }
}
