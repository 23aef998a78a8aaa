// The batch backend and the session that installs it for one command.
#include "batch/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "batch/export/output_file.h"
#include "batch/messages.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "shell/rate_sweep.h"
#include "sim/realization.h"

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
      startFolder_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

BatchSession::~BatchSession() {
  realizationWatch = RealizationWatch{};
  sweepObserver = SweepObserver{};
  screen().discardDrawing = previousDiscard_;
  setBackend(previousBackend_);
  if (startFolder_ >= 0) {
    if (::fchdir(startFolder_) != 0) std::perror(kBatchName);
    ::close(startFolder_);
  }
}
