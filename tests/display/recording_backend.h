// A headless backend that lets a test act at the moment the program waits
// for a key or sounds a tone: to look at the screen then, or to type a key.
#pragma once

#include <functional>

#include "platform/headless_backend.h"

class RecordingBackend : public HeadlessBackend {
 public:
  std::function<void()> onReadKey;  // before a key is taken
  std::function<void()> onDelay;    // at the start of a delay

  std::uint8_t readKey() override {
    if (onReadKey) onReadKey();
    return HeadlessBackend::readKey();
  }
  void delay(unsigned milliseconds) override {
    if (onDelay) onDelay();
    HeadlessBackend::delay(milliseconds);
  }
};
