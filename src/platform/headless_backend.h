// The headless backend: the same framebuffer with no window, keys from a
// script, a settable time of day, delays that pass in virtual time, and a
// record of the tones sounded. Tests and batch runs use it.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/backend.h"

struct Tone {
  unsigned frequencyHz;
  unsigned milliseconds;
  bool operator==(const Tone&) const = default;
};

// Thrown when the program waits for a key and the script has none left, so
// a test fails with a clear message instead of hanging.
struct KeyScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HeadlessBackend : public Backend {
 public:
  // Queues key codes. A code queued with afterPolls = n is seen by
  // KeyPressed only from its n-th call on (counted over the whole run); a
  // blocking ReadKey takes it at once, as though the user had waited.
  void pressKey(std::uint8_t code, std::uint64_t afterPolls = 0);
  // Queues a code typed on a known key, named by what the key types in the
  // Latin layout: pressKeyOn('n', т) is the N key in the Russian layout.
  void pressKeyOn(std::uint8_t latinKey, std::uint8_t code, std::uint64_t afterPolls = 0);
  void pressKeys(std::initializer_list<std::uint8_t> codes);
  void typeText(std::string_view cp866);  // one code per byte
  // When set, a ReadKey on an empty script answers this code instead of
  // throwing (batch runs answer every prompt with Enter).
  void setDefaultKey(int code) { defaultKey_ = code; }
  std::size_t keysLeft() const { return keys_.size(); }

  void setTimeOfDay(TimeOfDay time) { time_ = time; }
  const std::vector<Tone>& tones() const { return tones_; }
  std::uint64_t pollCount() const { return polls_; }
  std::uint64_t elapsedMilliseconds() const { return elapsed_; }
  bool displayOpen() const { return displayOpen_; }
  int textScreenClears() const { return textClears_; }
  unsigned soundingHz() const { return sounding_; }

  void openDisplay() override;
  void closeDisplay() override;
  void clearTextScreen() override;
  bool keyPressed() override;
  std::uint8_t readKey() override;
  std::uint8_t latinKeyOfLastRead() override { return lastLatinKey_; }
  void sound(unsigned frequencyHz) override;
  void noSound() override;
  void delay(unsigned milliseconds) override;
  TimeOfDay timeOfDay() override { return time_; }

 private:
  struct ScriptedKey {
    std::uint8_t code;
    std::uint8_t latinKey;
    std::uint64_t afterPolls;
  };
  std::deque<ScriptedKey> keys_;
  int defaultKey_ = -1;
  std::uint8_t lastLatinKey_ = kNoLatinKey;
  TimeOfDay time_{12, 34, 56, 78};
  std::vector<Tone> tones_;
  std::uint64_t polls_ = 0;
  std::uint64_t elapsed_ = 0;
  unsigned sounding_ = 0;
  bool displayOpen_ = false;
  int textClears_ = 0;
};
