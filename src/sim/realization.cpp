// The realization event loop: three Erlang sources, one device with a
// constant service time, the four-place buffer with refusals, the running
// estimates P and M per source with their precision measures, the live plot
// and the keyboard poll, and the three ways a realization ends.
//
// Every real the loop assigns is a Real, so each store rounds to the stored
// precision; the expressions between the stores are evaluated in extended
// precision, in the order written. The loop allocates nothing.
#include "sim/realization.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "display/prompts.h"
#include "display/realization_screen.h"
#include "platform/keyboard.h"
#include "sim/event_log.h"
#include "sim/random_variates.h"
#include "sim/wait_buffer.h"

namespace {

// The plot pacing works in 32-bit two's-complement words, which wrap; the
// arithmetic goes through unsigned words so that a wrap is defined.
std::int32_t wrappingIncrement(std::int32_t x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + 1u);
}
std::int32_t wrappingProduct(std::int32_t factor, std::uint32_t x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(factor) * x);
}

// The precision measure of a source that cannot be formed yet, held as a
// stored real once so the frequent stores of it are plain copies.
const Real kUnformed = 10.0L;

// A quantity of the event loop formed in double, within `bound` of the
// value the extended evaluation gives; where that does not decide the
// stored real, `exact` forms it in extended.
template <class Exact>
Real storedFrom(double approx, double bound, Exact exact) {
  double stored;
  if (roundWithin(approx, bound, stored)) [[likely]] return Real::fromStored(stored);
  return Real(exact());
}

constexpr double kUnit = 0x1p-53;  // u, the relative error of one rounding in double

// The clock advanced by an interval, a + b: one rounding in double and one
// in extended, the bound 4u |x| (u + 2^-11 u, and 2u for roundWithin).
Real advanced(const Real& a, const Real& b) {
  const double sum = a.value() + b.value();
  return storedFrom(sum, 4 * kUnit * std::fabs(sum), [&] { return Extended(a) + Extended(b); });
}

// The two sums of a completion for a request that arrived at `arrival` and
// leaves the buffer at `now`, as the loop defines them in extended:
// waitSum + now − arrival, added in this order, and waitSqSum + (now −
// arrival)². In double, the first is within (u + 2^-11 u)(|s| + |w|) of
// the extended value (s = waitSum + now, w the result), the bound 2u (|s| +
// 2|w|) with the 2u |w| of roundWithin. The second, with d = now − arrival,
// is within (u + 2^-11 u)(3 d² + |q|) (two roundings of d², one of the sum
// q): all terms are positive, so q >= d² and the bound 8u q covers it.
void addWait(const Real& now, const Real& arrival, Real& waitSum, Real& waitSqSum) {
  const double s = waitSum.value() + now.value();
  const double w = s - arrival.value();
  waitSum = storedFrom(w, 2 * kUnit * (std::fabs(s) + 2 * std::fabs(w)),
                       [&] { return (Extended(waitSum) + Extended(now)) - Extended(arrival); });
  const double d = now.value() - arrival.value();
  const double q = waitSqSum.value() + d * d;
  waitSqSum = storedFrom(q, 8 * kUnit * std::fabs(q), [&] {
    return Extended(waitSqSum) + (Extended(now) - Extended(arrival)) * (Extended(now) - Extended(arrival));
  });
}

}  // namespace

bool ratesUsable(Real deviceRate, const SimState& state) {
  return deviceRate > 0.0L && state.sourceRate[1] > 0.0L && state.sourceRate[2] > 0.0L &&
         state.sourceRate[3] > 0.0L;
}

void selectArrival(RealizationRun& run) {
  // Stored reals compare as their doubles do.
  const double a[4] = {0.0, run.arrivalInterval[1].value(), run.arrivalInterval[2].value(),
                       run.arrivalInterval[3].value()};
  if (a[1] <= a[2] && a[1] <= a[3]) {
    run.k = 1;
  } else if (a[2] <= a[1] && a[2] <= a[3]) {
    run.k = 2;
  } else {
    run.k = 3;
  }
  run.t = run.arrivalInterval[run.k];
}

// The device is idle and the buffer empty: whatever was pending is dropped,
// every source draws a new interval, and the earliest arrival is placed at
// once. With serviceInterval 0 the next event is the completion that takes
// this request into service with a waiting time of 0. The buffer is empty
// here, so the request is always placed and no refusal is counted.
void restartArrivals(RealizationRun& run, SimState& state) {
  run.serviceInterval = Real{};  // 0
  for (int s = 1; s <= 3; ++s) erlangTime(run.arrivalInterval[s], state.sourceRate[s]);
  selectArrival(run);
  const std::int16_t k = run.k;
  state.arrivals[k] = state.arrivals[k] + 1;
  state.modelTime = advanced(state.modelTime, run.t);
  bool accepted;
  putRequest(k, state.modelTime, accepted, state.buffer);
  erlangTime(run.arrivalInterval[k], state.sourceRate[k]);
}

// Every division is guarded: arrivals before P, M and the variance, a
// nonzero stored M before relErrM, a refusal (so P > 0) before relErrP.
// relErrM takes the variance v itself, not its square root.
void updateStatisticsInExtended(std::int16_t k, SimState& state) {
  const Extended n = state.arrivals[k];  // exact: a 64-bit count fits the 64-bit mantissa
  const Extended r = state.refusals[k];
  if (n != 0) {
    state.P[k] = r / n;
    state.M[k] = state.waitSum[k] / n;
    const Real v = fabsl(state.waitSqSum[k] / n - (state.waitSum[k] / n) * (state.waitSum[k] / n));
    if (state.M[k] != 0.0L) {
      state.relErrM[k] = (state.confidenceFactor * v) / (state.M[k] * sqrtl(n));
    } else {
      state.relErrM[k] = kUnformed;
    }
  } else {
    state.P[k] = Real{};  // 0
    state.M[k] = Real{};
  }
  if (r != 0) {
    state.relErrP[k] = sqrtl((1.0L - state.P[k]) / (state.P[k] * n)) * state.confidenceFactor;
  } else {
    state.relErrP[k] = kUnformed;
  }
}


// The step of updateStatisticsInExtended, each quantity formed in double and
// stored from there when its error bound decides the stored real, which it
// does but for about one value in a thousand. With u = 2^-53, the relative
// error of one double operation, and the bounds passed to roundWithin
// (which need 2u |x| more for the rounding of the interval's ends):
//   P = r / n and M = S / n: one rounding in double, one in extended; the
//     bound 4u |x| covers u + 2^-11 u + 2u.
//   v = |Q / n − (S / n)²|: with a = Q / n, c = (S / n)², e = a − c in
//     double, e is within (u + 2^-11 u)(|a| + 3.0001 c + 1.0001 |e|) of the
//     extended value; the bound 2u (|a| + 4c + 2|e|) covers it and 2u |e|.
//   relErrM = (c v) / (M √n): four roundings in double (product, root,
//     product, quotient), as many in extended: 4.01u |x|; relErrP =
//     √((1 − P) / (P n)) c: three roundings under the root (1 − P, P n,
//     the quotient; halved by it), the root and the product: 3.51u |x|.
//     The bound 8u |x| covers either and 2u |x|.
// The counts go into doubles exactly below 2^53, which no realization
// reaches; past that the extended step runs.
namespace {

StatisticsInputs inputsOf(std::int16_t k, const SimState& state) {
  return {true, std::bit_cast<std::uint64_t>(state.waitSum[k].value()), state.arrivals[k],
          std::bit_cast<std::uint64_t>(state.waitSqSum[k].value()), state.refusals[k]};
}

// The step from the given inputs.
void storeStatistics(std::int16_t k, const StatisticsInputs& in, SimState& state) {
  constexpr double u = kUnit;
  const std::int64_t arrivals = in.arrivals;
  const std::int64_t refusals = in.refusals;
  const Real waitSum = Real::fromStored(std::bit_cast<double>(in.waitSum));
  const Real waitSqSum = Real::fromStored(std::bit_cast<double>(in.waitSqSum));
  if (arrivals >= (std::int64_t{1} << 53)) [[unlikely]] {
    // The extended step, from these inputs.
    const Real keptSum = state.waitSum[k], keptSqSum = state.waitSqSum[k];
    const std::int64_t keptArrivals = state.arrivals[k], keptRefusals = state.refusals[k];
    state.waitSum[k] = waitSum, state.waitSqSum[k] = waitSqSum;
    state.arrivals[k] = arrivals, state.refusals[k] = refusals;
    updateStatisticsInExtended(k, state);
    state.waitSum[k] = keptSum, state.waitSqSum[k] = keptSqSum;
    state.arrivals[k] = keptArrivals, state.refusals[k] = keptRefusals;
    return;
  }
  const double n = static_cast<double>(arrivals);
  const double r = static_cast<double>(refusals);
  const Extended nx = static_cast<Extended>(arrivals);
  const Extended rx = static_cast<Extended>(refusals);
  if (arrivals != 0) {
    const double S = waitSum.value();
    const double Q = waitSqSum.value();
    if (refusals == 0) {
      state.P[k] = Real{};  // 0 / n
    } else {
      const double p = r / n;
      state.P[k] = storedFrom(p, 4 * u * p, [&] { return rx / nx; });
    }
    if (S == 0.0) {
      state.M[k] = Real{};  // 0 / n
    } else {
      const double m = S / n;
      state.M[k] = storedFrom(m, 4 * u * m, [&] { return waitSum / nx; });
    }
    const double a = Q / n;
    const double b = S / n;
    const double c = b * b;
    const double e = a - c;
    const Real v = storedFrom(std::fabs(e), 2 * u * (std::fabs(a) + 4 * c + 2 * std::fabs(e)), [&] {
      return fabsl(waitSqSum / nx - (waitSum / nx) * (waitSum / nx));
    });
    if (state.M[k].value() != 0.0) {
      const double q = (state.confidenceFactor.value() * v.value()) / (state.M[k].value() * std::sqrt(n));
      state.relErrM[k] = storedFrom(q, 8 * u * q, [&] {
        return (state.confidenceFactor * v) / (state.M[k] * sqrtl(nx));
      });
    } else {
      state.relErrM[k] = kUnformed;
    }
  } else {
    state.P[k] = Real{};  // 0
    state.M[k] = Real{};
  }
  if (refusals != 0) {
    const double P = state.P[k].value();
    const double t = std::sqrt((1.0 - P) / (P * n)) * state.confidenceFactor.value();
    state.relErrP[k] = storedFrom(t, 8 * u * t, [&] {
      return sqrtl((1.0L - state.P[k]) / (state.P[k] * nx)) * state.confidenceFactor;
    });
  } else {
    state.relErrP[k] = kUnformed;
  }
}

}  // namespace

void updateStatistics(std::int16_t k, SimState& state) { storeStatistics(k, inputsOf(k, state), state); }

namespace {

// The rule's bound is 0.1 in extended precision. The double nearest 0.1
// lies just above it and the double below that just under it, so a double
// is below the extended 0.1 exactly when it is below the double 0.1.
constexpr double kPrecisionGoal = 0.1;
static_assert(static_cast<Extended>(kPrecisionGoal) > 0.1L);
static_assert(static_cast<Extended>(std::bit_cast<double>(std::bit_cast<std::uint64_t>(kPrecisionGoal) - 1)) < 0.1L);

// Whether the relErrP that a step with these inputs stores is certain to be
// 0.1 or more, without forming it. With r refusals of n arrivals it is 10
// for r = 0; else, with the stored P = (r / n)(1 + d), |d| <= 2^-40, and
// c² = 2.89 (1 ± 2^-39), relErrP² = c² (1 − P) / (P n), and 1 − P is
// ((n − r) / n)(1 − d r / (n − r)), within 2^-10 of (n − r) / n for
// r < n < 2^30. So relErrP² >= 2.89 (n − r) / (r n) × (1 − 2^-9), and
// 2.89 (n − r) >= 0.0102 r n puts it above 0.0101, hence relErrP above 0.1.
// The two products in double are off by far less than the 2% to spare.
bool relErrPMissesGoal(const StatisticsInputs& in) {
  if (in.refusals == 0) return true;
  if (in.refusals >= in.arrivals || in.arrivals >= (std::int64_t{1} << 30)) return false;
  const double n = static_cast<double>(in.arrivals);
  const double r = static_cast<double>(in.refusals);
  return 2.89 * (n - r) >= 0.0102 * r * n;
}

// The same, exactly, for measures as they stand in the state.
bool measuresMissGoal(std::int16_t k, const SimState& state) {
  return !(state.relErrP[k].value() < kPrecisionGoal && state.relErrM[k].value() < kPrecisionGoal);
}

}  // namespace

bool takeStatisticsStep(std::int16_t k, RealizationRun& run, SimState& state) {
  // The step is a function of n, r, waitSum, waitSqSum and confidenceFactor
  // (constant through a realization) alone: relErrP uses the P just stored,
  // relErrM the M just stored, and where n is 0 relErrM keeps the value the
  // step before left (n is then 0 in every step before it too). Within a
  // realization nothing but this step writes P, M and the measures, so a
  // step stored late stores what it would have stored at once, and a step
  // followed by another before it is stored is overwritten by that one
  // whole: it need not be stored at all.
  StatisticsInputs& last = run.lastStatistics[k];
  const StatisticsInputs now = inputsOf(k, state);
  if (last.known && last.arrivals == now.arrivals && last.refusals == now.refusals &&
      last.waitSum == now.waitSum && last.waitSqSum == now.waitSqSum) {
    return false;
  }
  last = now;
  run.statisticsPending[k] = true;
  run.missesGoal[k] = relErrPMissesGoal(now);
  return true;
}

void settleStatistics(std::int16_t k, RealizationRun& run, SimState& state) {
  if (!run.statisticsPending[k]) return;
  run.statisticsPending[k] = false;
  storeStatistics(k, run.lastStatistics[k], state);
  run.missesGoal[k] = measuresMissGoal(k, state);
}

void settleAllStatistics(RealizationRun& run, SimState& state) {
  for (std::int16_t s = 1; s <= 3; ++s) settleStatistics(s, run, state);
}


// The six measures as they stand in the state: a source not recomputed yet
// in this realization takes part with its values from the previous one.
bool stoppingRuleMet(const SimState& state) {
  for (int k = 1; k <= 3; ++k) {
    if (!(state.relErrP[k].value() < kPrecisionGoal) || !(state.relErrM[k].value() < kPrecisionGoal)) return false;
  }
  return true;
}


bool stoppingRuleMetOnceSettled(RealizationRun& run, SimState& state) {
  if (run.missesGoal[1] || run.missesGoal[2] || run.missesGoal[3]) return false;
  settleAllStatistics(run, state);
  for (std::int16_t s = 1; s <= 3; ++s) run.missesGoal[s] = measuresMissGoal(s, state);
  return stoppingRuleMet(state);
}

void startRealization(bool& abortFlag, Real deviceRate, RealizationRun& run, SimState& state) {
  run.key = 1;
  abortFlag = false;
  state.deviceRate = deviceRate;
  run.done = false;
  clearBuffer(state.buffer);
  seedSourceStream(state.sourceRate[1]);
  seedSourceStream(state.sourceRate[2]);
  seedSourceStream(state.sourceRate[3]);
  seedDeviceStream(state.deviceRate);
  state.modelTime = 0.0L;
  restartArrivals(run, state);  // the first request exists before anything is drawn
  clearPlotCounters(state.display);
  drawRealizationScreen(deviceRate, state.display);
  for (int s = 1; s <= 3; ++s) {
    run.plotMark[s] = 1;
    run.lastStatistics[s].known = false;  // P, M and the measures are still the last realization's
    run.statisticsPending[s] = false;
    run.missesGoal[s] = measuresMissGoal(static_cast<std::int16_t>(s), state);
  }
}

void runEvent(bool& abortFlag, RealizationRun& run, SimState& state) {
  runEventUnsettled(abortFlag, run, state);
  settleAllStatistics(run, state);
}

void runEventUnsettled(bool& abortFlag, RealizationRun& run, SimState& state) {
  selectArrival(run);
  if (run.serviceInterval.value() >= run.t.value()) {
    // An arrival of source k; a tie with the service interval goes to the
    // arrival. P, M and their measures stay as they are.
    const std::int16_t k = run.k;
    state.arrivals[k] = state.arrivals[k] + 1;
    state.modelTime = advanced(state.modelTime, run.t);
    bool accepted;
    putRequest(k, state.modelTime, accepted, state.buffer);
    if (!accepted) state.refusals[k] = state.refusals[k] + 1;
    erlangTime(run.arrivalInterval[k], state.sourceRate[k]);
  } else {
    // A completion: the device takes the next waiting request into service,
    // or restarts the arrivals when none waits. The other pending intervals
    // are not reduced by the time that has passed.
    state.modelTime = advanced(state.modelTime, run.serviceInterval);
    std::int16_t j;
    Real a;
    takeRequest(j, a, state.buffer);
    if (j >= 1 && j <= 3) {
      // waitSum[j] + modelTime − a, and waitSqSum[j] + (modelTime − a)².
      addWait(state.modelTime, a, state.waitSum[j], state.waitSqSum[j]);
      run.serviceInterval = deterministicTime(state.deviceRate);
    } else {
      restartArrivals(run, state);
    }
    // The source chosen at this event (or by the restart), not the source of
    // the request just taken. A step that is dropped would have stored the
    // same values: the source counts as recomputed all the same.
    // The stopping rule looks only at the measures, so it can change only
    // when a step has new inputs: on every other event it is still not met
    // (the first event of a realization always has a step with new inputs).
    if (takeStatisticsStep(run.k, run, state) && stoppingRuleMetOnceSettled(run, state)) run.done = true;
    realizationWatch.statsUpdated[run.k] = true;
  }

  // One point per source whenever its arrivals reach the next multiple of 4.
  // The pacing compares 5 × arrivals with 20 × plotMark as 32-bit words, on
  // the low 32 bits of the count, as the live plot has always been paced:
  // from 429496730 arrivals on (5 × arrivals past 2^31) the products wrap
  // and the labels are renewed in long pauses, and a count past 2^32 paces
  // as its low word does. Only the pacing wraps; the count itself does not.
  const std::int16_t k = run.k;
  if (wrappingProduct(5, static_cast<std::uint32_t>(state.arrivals[k])) >=
      wrappingProduct(20, static_cast<std::uint32_t>(run.plotMark[k]))) {
    run.plotMark[k] = wrappingIncrement(run.plotMark[k]);
    settleStatistics(k, run, state);  // the point shows P and the measures as they stand
    plotRealizationPoint(k, state.P[k], state.relErrM[k], state.relErrP[k], state.display);
  }

  // One poll per event; every code read counts, so the scan code of an
  // extended key is read at the next event.
  if (KeyPressed()) run.key = ReadKey();
  if (run.key == kKeyEsc) {
    run.done = true;
    abortFlag = true;
  }
}

std::int16_t logRate(Real deviceRate) {
  // A rounded rate outside the 16-bit range is held at the nearest end of it
  // (32767 or -32768) rather than wrapped into an unrelated number.
  if (deviceRate >= 32767.0L) return 32767;
  if (deviceRate <= -32768.0L) return -32768;
  return static_cast<std::int16_t>(roundHalfEven(deviceRate));
}

void finishRealization(bool& abortFlag, bool& lastRealizationFlag, SimState& state) {
  if (!abortFlag) askContinue(abortFlag, lastRealizationFlag);
  if (abortFlag) {
    showEarlyExit();  // stopped or declined: nothing is logged
    return;
  }
  // P and M of each source in one group of six lines, written at once.
  appendEventLogGroup(logRate(state.deviceRate), state);
}

RealizationWatch realizationWatch;

namespace {

// The event count at which the watch next has something to do: the cap or
// the next progress call, whichever comes first; never when neither is set.
std::uint64_t nextWatchedEvent(std::uint64_t events, const RealizationWatch& watch) {
  std::uint64_t next = UINT64_MAX;
  if (watch.maxEvents > events) next = watch.maxEvents;
  if (watch.progress != nullptr) {
    const std::uint64_t call = (events / kWatchProgressEvents + 1) * kWatchProgressEvents;
    if (call < next) next = call;
  }
  return next;
}

// At the event count nextWatchedEvent gave: a realization that has not ended
// by itself at the cap ends there, as though its rule had been met.
std::uint64_t watchEvent(std::uint64_t events, RealizationRun& run, SimState& state, RealizationWatch& watch) {
  if (watch.maxEvents != 0 && events >= watch.maxEvents && !run.done) {
    run.done = true;
    watch.capped = true;
  }
  if (watch.progress != nullptr && events % kWatchProgressEvents == 0) {
    settleAllStatistics(run, state);  // the state as the events so far leave it
    watch.progress(events, state, watch.progressContext);
  }
  return nextWatchedEvent(events, watch);
}

}  // namespace

void runRealization(bool& abortFlag, Real deviceRate, bool& lastRealizationFlag, SimState& state) {
  RealizationWatch& watch = realizationWatch;
  watch.events = 0;
  watch.capped = false;
  for (int s = 1; s <= 3; ++s) watch.statsUpdated[s] = false;
  RealizationRun run{};
  if (!ratesUsable(deviceRate, state)) {
    // A rate of 0 gives no interval at all, so there is nothing to run. The
    // realization ends as one the user stopped: abortFlag set, the early-exit
    // message and its tone tell the user the sweep did not run (the screen
    // would otherwise just return to the menu), and nothing is logged.
    abortFlag = true;
    showEarlyExit();
    return;
  }
  startRealization(abortFlag, deviceRate, run, state);
  // One increment and one compare per event; the watch is looked at only
  // when it has something to do.
  std::uint64_t events = 0;
  std::uint64_t watched = nextWatchedEvent(0, watch);
  while (!run.done) {
    runEventUnsettled(abortFlag, run, state);
    if (++events == watched) watched = watchEvent(events, run, state, watch);
  }
  settleAllStatistics(run, state);  // P and M as the last event leaves them
  watch.events = events;
  finishRealization(abortFlag, lastRealizationFlag, state);
}
