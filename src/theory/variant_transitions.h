// The continuous-time chain of a variant with phase-type service, as its
// solvers (theory/variant_chain.h, theory/variant_levels.h) walk it: the
// states' layout over (buffer configuration, service phase, source phases)
// and idle, and every transition with what it does to the flows the
// measures are taken from.
#pragma once

#include <vector>

#include "textbook/variant_model.h"
#include "theory/variant_buffer.h"

struct ChainLayout {
  int sources;
  std::vector<PhaseDescription> phases;  // per source
  std::vector<int> stride;               // mixed radix of the source phases
  int sourceStates;
  PhaseDescription service;
  int configs;
  // Idle states: the source phases alone (the buffer is empty). Busy: after them,
  // ((config * service phases) + service phase) * sourceStates + source state.
  int idleIndex(int sourceState) const { return sourceState; }
  int busyIndex(int config, int servicePhase, int sourceState) const {
    return sourceStates + (config * service.count() + servicePhase) * sourceStates + sourceState;
  }
  int states() const { return sourceStates * (1 + configs * service.count()); }
};

// What a transition does besides moving the chain: an arrival (a visit of
// its own, to the same state, before the move it causes), a refusal, a
// displacement of a request whose source the configuration names, or one
// of the newest request on a buffer held as its total (which does not name
// it: the visit then names the newcomer).
enum class Flow { none, arrival, refusal, displacement, displaceNewest };

// Every transition out of every state, to `visit(from, to, rate, flow, source)`;
// a refusal is a transition to the same state.
template <class Visit>
void forEachTransition(const VariantModel&, const BufferSpace& space, const ChainLayout& layout, Visit visit) {
  const int n = layout.sources;
  const int servicePhases = layout.service.count();
  std::vector<int> phase(n);
  for (int s = 0; s < layout.sourceStates; ++s) {
    for (int k = 0, rest = s; k < n; ++k) {
      phase[k] = (rest / layout.stride[k]) % layout.phases[k].count();
    }
    for (int busyPhase = -1; busyPhase < servicePhases; ++busyPhase) {
      const int configCount = busyPhase < 0 ? 1 : layout.configs;
      for (int c = 0; c < configCount; ++c) {
        const int from = busyPhase < 0 ? layout.idleIndex(s) : layout.busyIndex(c, busyPhase, s);
        for (int k = 0; k < n; ++k) {
          const PhaseDescription& p = layout.phases[k];
          const int i = phase[k];
          const int base = s - i * layout.stride[k];
          if (p.advance[i] > 0) {
            const int next = base + (i + 1) * layout.stride[k];
            visit(from, busyPhase < 0 ? layout.idleIndex(next) : layout.busyIndex(c, busyPhase, next), p.advance[i],
                  Flow::none, k);
          }
          if (p.finish[i] <= 0) continue;
          for (int j = 0; j < p.count(); ++j) {
            if (p.start[j] <= 0) continue;
            const double rate = p.finish[i] * p.start[j];
            const int next = base + j * layout.stride[k];
            visit(from, from, rate, Flow::arrival, k);
            if (busyPhase < 0) {
              for (int v = 0; v < servicePhases; ++v) {
                if (layout.service.start[v] > 0) {
                  visit(from, layout.busyIndex(0, v, next), rate * layout.service.start[v], Flow::none, k);
                }
              }
            } else if (space.pushed[c][k] >= 0) {
              visit(from, layout.busyIndex(space.pushed[c][k], busyPhase, next), rate, Flow::none, k);
            } else {
              const BufferOutcome& o = space.full[c][k];
              if (o.config < 0) {
                visit(from, layout.busyIndex(c, busyPhase, next), rate, Flow::refusal, k);
              } else {
                visit(from, layout.busyIndex(o.config, busyPhase, next), rate,
                      o.source >= 0 ? Flow::displacement : Flow::displaceNewest, o.source >= 0 ? o.source : k);
              }
            }
          }
        }
        if (busyPhase < 0) continue;
        const PhaseDescription& sv = layout.service;
        if (sv.advance[busyPhase] > 0) {
          visit(from, layout.busyIndex(c, busyPhase + 1, s), sv.advance[busyPhase], Flow::none, -1);
        }
        if (sv.finish[busyPhase] > 0) {
          const double rate = sv.finish[busyPhase];
          if (space.served[c].empty()) {
            visit(from, layout.idleIndex(s), rate, Flow::none, -1);
          } else {
            for (const BufferOutcome& o : space.served[c]) {
              for (int v = 0; v < servicePhases; ++v) {
                if (sv.start[v] > 0) visit(from, layout.busyIndex(o.config, v, s), rate * o.share * sv.start[v], Flow::none, -1);
              }
            }
          }
        }
      }
    }
  }
}

// The mean time left of a service in each of its phases: r_i = (1 + a_i
// r_(i+1)) / (a_i + f_i), as a phase moves on only to the next one.
inline std::vector<double> meanServiceLeft(const PhaseDescription& p) {
  std::vector<double> left(p.count(), 0.0);
  for (int i = p.count() - 1; i >= 0; --i) {
    const double next = i + 1 < p.count() ? left[i + 1] : 0.0;
    left[i] = (1.0 + p.advance[i] * next) / (p.advance[i] + p.finish[i]);
  }
  return left;
}

// The layout of `model`'s chain over the configurations of `space`.
inline void buildChainLayout(const VariantModel& m, const BufferSpace& space, ChainLayout& layout) {
  layout.sources = m.sourceCount;
  layout.phases.clear();
  layout.stride.clear();
  layout.sourceStates = 1;
  for (int k = 0; k < m.sourceCount; ++k) {
    layout.phases.push_back(distributionPhases(m.interval[k + 1]));
    layout.stride.push_back(layout.sourceStates);
    layout.sourceStates *= layout.phases[k].count();
  }
  layout.service = distributionPhases(m.service);
  layout.configs = static_cast<int>(space.configs.size());
}
