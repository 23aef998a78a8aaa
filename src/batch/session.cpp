// The batch backend and the session that installs it for one command.
#include "batch/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "batch/export/output_file.h"
#include "batch/messages.h"
#include "platform/fatal_error.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "shell/program.h"
#include "shell/rate_sweep.h"
#include "sim/realization.h"

namespace {

// The line smo-batch adds to the overflow report (205) of a realization:
// where it happened and how far the model clock had gone, since the report
// itself names no value. Rates too small for their intervals are refused
// before the sweep; what is left is a model time or a sum that grew past
// the largest real over a long realization.
void noteOverflow(int code) {
  if (code != kErrorFloatOverflow) return;
  const SimState& state = program.simState;
  char clock[64] = "";
  if (state.modelTime.value() > 0) {
    std::snprintf(clock, sizeof clock, ", its model time at %.3Lg", static_cast<long double>(state.modelTime.value()));
  }
  std::fprintf(stderr,
               "%s: a value grew past the largest number a real holds (1.7e+38) in the realization at device "
               "rate %.6Lg after about %llu events%s: the model time (or a sum over it) overflowed; give larger "
               "source rates or a smaller --max-events\n",
               kBatchName, static_cast<long double>(state.deviceRate.value()),
               static_cast<unsigned long long>(realizationWatch.events), clock);
}

}  // namespace

BatchBackend::BatchBackend(const BatchOptions& options) : fixed_(options.clockFixed) {
  setTimeOfDay(options.clock);
  setDefaultKey(kKeyEnter);
}

TimeOfDay BatchBackend::timeOfDay() {
  if (fixed_) {
    last_ = HeadlessBackend::timeOfDay();
    return last_;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  last_ = {static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
           static_cast<std::uint16_t>(std::min(local.tm_sec, 59)),  // a leap second counts as 59
           static_cast<std::uint16_t>(now.tv_nsec / 10000000)};
  return last_;
}

bool BatchBackend::keyPressed() { return pendingSignal() != 0 || HeadlessBackend::keyPressed(); }

std::uint8_t BatchBackend::readKey() { return pendingSignal() != 0 ? kKeyEsc : HeadlessBackend::readKey(); }

BatchSession::BatchSession(const BatchOptions& options)
    : backend_(options),
      previousBackend_(setBackend(&backend_)),
      previousDiscard_(screen().discardDrawing),
      startFolder_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  setFatalErrorNote(&noteOverflow);
}

BatchSession::~BatchSession() {
  setFatalErrorNote(nullptr);
  realizationWatch = RealizationWatch{};
  sweepObserver = SweepObserver{};
  screen().discardDrawing = previousDiscard_;
  setBackend(previousBackend_);
  if (startFolder_ >= 0) {
    if (::fchdir(startFolder_) != 0) std::perror(kBatchName);
    ::close(startFolder_);
  }
}
