// The headless backend: scripted keys, virtual time, recorded tones.
#include "platform/headless_backend.h"

#include <string>

void HeadlessBackend::pressKey(std::uint8_t code, std::uint64_t afterPolls) {
  keys_.push_back({code, kNoLatinKey, afterPolls});
}

void HeadlessBackend::pressKeyOn(std::uint8_t latinKey, std::uint8_t code, std::uint64_t afterPolls) {
  keys_.push_back({code, latinKey, afterPolls});
}

void HeadlessBackend::pressKeys(std::initializer_list<std::uint8_t> codes) {
  for (std::uint8_t code : codes) pressKey(code);
}

void HeadlessBackend::typeText(std::string_view cp866) {
  // The cast keeps CP866 codes above 127 in 128..255 even where char is signed.
  for (char c : cp866) pressKey(static_cast<std::uint8_t>(c));
}

void HeadlessBackend::openDisplay() { displayOpen_ = true; }
void HeadlessBackend::closeDisplay() { displayOpen_ = false; }
void HeadlessBackend::clearTextScreen() { ++textClears_; }

bool HeadlessBackend::keyPressed() {
  ++polls_;
  // Only the front key is tested: with keys queued for polls 5 and 0, the second stays hidden
  // behind the first. The count has already risen, so afterPolls = 3 shows on the third call.
  return !keys_.empty() && keys_.front().afterPolls <= polls_;
}

std::uint8_t HeadlessBackend::readKey() {
  if (keys_.empty()) {
    // Cleared so that latinKeyOfLastRead does not report the key of an earlier read.
    lastLatinKey_ = kNoLatinKey;
    // Code 0 is a valid default, so a negative value marks none set.
    if (defaultKey_ >= 0) return static_cast<std::uint8_t>(defaultKey_);
    throw KeyScriptExhausted("the program waits for a key, but the key script has none left (" +
                             std::to_string(polls_) + " polls so far)");
  }
  const std::uint8_t code = keys_.front().code;
  lastLatinKey_ = keys_.front().latinKey;
  keys_.pop_front();
  return code;
}

void HeadlessBackend::sound(unsigned frequencyHz) { sounding_ = frequencyHz; }
void HeadlessBackend::noSound() { sounding_ = 0; }

void HeadlessBackend::delay(unsigned milliseconds) {
  elapsed_ += milliseconds;
  // A tone is recorded per delay: sound(440), delay(100), delay(50) gives {440, 100} and {440,
  // 50}.
  if (sounding_ != 0) tones_.push_back({sounding_, milliseconds});
}
