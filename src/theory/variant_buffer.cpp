// The buffer's configurations and what each rule does to them.
#include "theory/variant_buffer.h"

#include <algorithm>
#include <numeric>

// Numbers the possible contents of the buffer and tabulates what an arrival or a service start
// does to each. A configuration is either a count per source or the list of source labels, oldest
// first; the test here picks the form, and space.counts carries the choice to the helpers that
// edit configurations. buildBufferSpace first finds all configurations and then fills the tables
// by looking up their ids. buildTotalBuffer fills the same tables for a buffer known only by its
// total.
bool bufferCountsSuffice(const VariantModel& m) {
  // Displacing the newest request needs the order of arrival, which counts do not keep.
  return m.sourceCount > 1 && (m.discipline == Discipline::priority || m.discipline == Discipline::random) &&
         m.whenFull != WhenFull::displaceNewest;
}

namespace {

double binomial(int n, int k) {
  double r = 1;
  // After step i, r is the binomial of n - k + i over i, so each division comes out whole: 5 over
  // 2 goes 4, then 4 * 5 / 2 = 10.
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

}  // namespace

double bufferConfigurations(const VariantModel& m) {
  // Two sources and capacity 3 give 5 over 3 = 10 count pairs, against 1 + 2 + 4 + 8 = 15 label
  // lists below.
  if (bufferCountsSuffice(m)) return binomial(m.sourceCount + m.capacity, m.capacity);
  double total = 0, power = 1;
  for (int q = 0; q <= m.capacity; ++q, power *= m.sourceCount) total += power;
  return total;
}

namespace {

int configIndex(BufferSpace& space, const BufferConfig& c) {
  auto it = space.index.find(c);
  if (it != space.index.end()) return it->second;
  // Ids follow the order of discovery, so the empty configuration, entered first, is 0.
  const int id = static_cast<int>(space.configs.size());
  space.index.emplace(c, id);
  space.configs.push_back(c);
  return id;
}

// The requests of each source in a configuration.
std::vector<int> sourceCounts(const BufferSpace& space, const BufferConfig& c, int n) {
  if (space.counts) return std::vector<int>(c.begin(), c.end());
  std::vector<int> count(n, 0);
  for (std::uint8_t s : c) ++count[s];
  return count;
}

BufferConfig placed(const BufferSpace& space, BufferConfig c, int source) {
  if (space.counts) {
    ++c[source];
  } else {
    c.push_back(static_cast<std::uint8_t>(source));
  }
  return c;
}

// Removes one request of `source`: its oldest, or its newest.
BufferConfig removed(const BufferSpace& space, BufferConfig c, int source, bool newest) {
  if (space.counts) {
    --c[source];
    return c;
  }
  if (newest) {
    for (int i = static_cast<int>(c.size()) - 1; i >= 0; --i) {
      if (c[i] == source) {
        c.erase(c.begin() + i);
        return c;
      }
    }
  }
  // The configuration must hold a request of this source, as erase needs a valid position.
  c.erase(std::find(c.begin(), c.end(), static_cast<std::uint8_t>(source)));
  return c;
}

}  // namespace

void buildBufferSpace(const VariantModel& m, BufferSpace& space) {
  const int n = m.sourceCount;
  space.counts = bufferCountsSuffice(m);
  configIndex(space, space.counts ? BufferConfig(n, 0) : BufferConfig{});
  // Every configuration from the empty one by placing requests.
  for (std::size_t i = 0; i < space.configs.size(); ++i) {
    // A copy, because configIndex may grow configs and move its elements while this one is in use.
    const BufferConfig c = space.configs[i];
    const int q = space.counts ? std::accumulate(c.begin(), c.end(), 0) : static_cast<int>(c.size());
    // Full configurations are not extended, which ends the loop although configs grows as it runs.
    if (q < m.capacity) {
      for (int k = 0; k < n; ++k) configIndex(space, placed(space, c, k));
    }
  }
  const int count = static_cast<int>(space.configs.size());
  space.waiting.resize(count);
  space.ofSource.resize(count);
  // An entry stays -1 where the buffer is full; the outcome is then read from full, whose default
  // marks an arrival that displaces nothing.
  space.pushed.assign(count, std::vector<int>(n, -1));
  space.full.assign(count, std::vector<BufferOutcome>(n, BufferOutcome{1.0, -1, -1}));
  space.served.resize(count);
  for (int i = 0; i < count; ++i) {
    const BufferConfig c = space.configs[i];
    space.ofSource[i] = sourceCounts(space, c, n);
    const std::vector<int>& of = space.ofSource[i];
    int q = 0;
    for (int k = 0; k < n; ++k) q += of[k];
    space.waiting[i] = q;
    if (q < m.capacity) {
      for (int k = 0; k < n; ++k) space.pushed[i][k] = space.index.at(placed(space, c, k));
    } else if (q > 0 && m.whenFull != WhenFull::refuse) {
      for (int k = 0; k < n; ++k) {
        int victim = -1;
        if (m.whenFull == WhenFull::displaceNewest) {
          victim = c.back();
        } else {
          // A higher number means lower priority. With counts 1, 2, 0 the search stops at source
          // 1: an arrival of source 0 displaces it, while arrivals of 1 or 2 displace nothing.
          int lowest = n - 1;
          while (of[lowest] == 0) --lowest;
          if (lowest > k) victim = lowest;
        }
        if (victim >= 0) {
          space.full[i][k] = BufferOutcome{1.0, space.index.at(placed(space, removed(space, c, victim, true), k)), victim};
        }
      }
    }
    if (q == 0) continue;
    std::vector<BufferOutcome>& out = space.served[i];
    switch (m.discipline) {
      case Discipline::fifo:
        out.push_back({1.0, space.index.at(BufferConfig(c.begin() + 1, c.end())), c.front()});
        break;
      case Discipline::lifo:
        out.push_back({1.0, space.index.at(BufferConfig(c.begin(), c.end() - 1)), c.back()});
        break;
      case Discipline::priority: {
        int first = 0;
        while (of[first] == 0) ++first;
        out.push_back({1.0, space.index.at(removed(space, c, first, false)), first});
        break;
      }
      case Discipline::random:
        if (space.counts) {
          for (int k = 0; k < n; ++k) {
            // Requests of one source are interchangeable here, so counts 1 and 2 give chances 1/3
            // and 2/3.
            if (of[k] > 0) out.push_back({static_cast<double>(of[k]) / q, space.index.at(removed(space, c, k, false)), k});
          }
        } else {
          // One outcome per place, with equal ones left unmerged: from the list 0, 0, 1 the first
          // two places both leave 0, 1, each with chance 1/3.
          for (int p = 0; p < q; ++p) {
            BufferConfig rest = c;
            rest.erase(rest.begin() + p);
            out.push_back({1.0 / q, space.index.at(rest), c[p]});
          }
        }
        break;
    }
  }
}


void buildSourcePhases(const VariantModel& m, SourcePhases& sources) {
  sources.phases.clear();
  sources.stride.clear();
  sources.states = 1;
  for (int k = 1; k <= m.sourceCount; ++k) {
    sources.phases.push_back(distributionPhases(m.interval[k]));
    // The stride is the product of the earlier phase counts, so counts 2 and 3 give strides 1 and
    // 2 and 6 joint states.
    sources.stride.push_back(sources.states);
    sources.states *= sources.phases.back().count();
  }
}

bool bufferTotalSuffices(const VariantModel& m) {
  // With refusal at a full buffer and first-in first-out service, the total moves the same way
  // whichever sources are waiting.
  return m.sourceCount > 1 && m.discipline == Discipline::fifo && m.whenFull == WhenFull::refuse;
}

void buildTotalBuffer(const VariantModel& m, BufferSpace& space) {
  const int n = m.sourceCount;
  const int count = m.capacity + 1;
  space = BufferSpace{};
  space.counts = true;
  space.waiting.resize(count);
  // The total does not tell the sources apart, so these counts stay 0 and the served source below
  // is -1.
  space.ofSource.assign(count, std::vector<int>(n, 0));
  space.pushed.assign(count, std::vector<int>(n, -1));
  space.full.assign(count, std::vector<BufferOutcome>(n, BufferOutcome{1.0, -1, -1}));
  space.served.resize(count);
  for (int q = 0; q < count; ++q) {
    space.configs.push_back(BufferConfig{static_cast<std::uint8_t>(q)});
    space.index.emplace(space.configs.back(), q);
    space.waiting[q] = q;
    if (q < m.capacity) space.pushed[q].assign(n, q + 1);
    if (q == m.capacity && q > 0 && m.whenFull == WhenFull::displaceNewest) {
      space.full[q].assign(n, BufferOutcome{1.0, q, -1});  // the newest goes, whose source the total does not hold
    }
    if (q > 0) space.served[q].push_back({1.0, q - 1, -1});
  }
}
