// The process-wide setting of one smo-batch command: the batch backend
// behind the program (no drawing shown, every prompt answered with Enter,
// the time of day from --clock or the system clock), put back at the end
// together with the hooks, the drawing switch and the working folder.
#pragma once

#include "batch/options.h"
#include "platform/backend.h"
#include "platform/headless_backend.h"

// The headless backend of a batch run: every prompt answered with Enter, and
// the time of day fixed by --clock or read from the system clock. Once a
// SIGINT or SIGTERM is kept, a key is always there and it is Esc: the
// realization under way stops as the user's Esc stops it, and so does the
// sweep.
class BatchBackend : public HeadlessBackend {
 public:
  explicit BatchBackend(const BatchOptions& options);
  TimeOfDay timeOfDay() override;
  bool keyPressed() override;
  std::uint8_t readKey() override;
  // The time of day last read: the one the generator was last seeded from.
  TimeOfDay lastTimeOfDay() const { return last_; }

 private:
  bool fixed_;
  TimeOfDay last_{};
};

class BatchSession {
 public:
  explicit BatchSession(const BatchOptions& options);
  ~BatchSession();
  BatchSession(const BatchSession&) = delete;
  BatchSession& operator=(const BatchSession&) = delete;
  const BatchBackend& backend() const { return backend_; }

 private:
  BatchBackend backend_;
  Backend* previousBackend_;
  bool previousDiscard_;
  int startFolder_;
};
