// The backend in a web browser: the framebuffer in the page's canvas, keys
// from the page, the speaker through WebAudio, waits through ASYNCIFY.
#include "platform/web_backend.h"

#include <emscripten.h>

#include <cstring>

#include "platform/framebuffer.h"
#include "platform/palette.h"

namespace {

// KeyPressed calls between looks at the clock: the realization polls once
// an event, millions of times a second.
constexpr unsigned kPollsPerClockLook = 1024;
// While a realization polls, the page gets the turn (keys, painting, the
// files) and the picture is shown every 33 ms: at most 30 frames a second.
constexpr double kPollTurnMs = 33;
constexpr unsigned kWaitSliceMs = 16;  // a blocking wait shows changes about 60 times a second
constexpr std::uint32_t kMaxTones = 4096;  // the record of tones the page's tests read

static_assert(sizeof(Rgb) == 3, "the page reads the palette as 48 bytes");

}  // namespace

// The page's half (web/smo-page.js), reached through Module.smoPage.
EM_JS(void, smoPageOpen, (), { Module.smoPage.open(); });
EM_JS(void, smoPageClose, (), { Module.smoPage.close(); });
EM_JS(void, smoPagePresent, (const std::uint8_t* pixels, const std::uint8_t* palette),
      { Module.smoPage.present(pixels, palette); });
EM_JS(void, smoPageSound, (unsigned hz), { Module.smoPage.sound(hz); });
EM_JS(double, smoPageTimeOfDay, (), { return Module.smoPage.timeOfDay(); });
// The turn to the browser while a realization polls: back as soon as the
// page's pending tasks have run (a timer would wait 4 ms at least).
EM_JS(void, smoPageYield, (), { Asyncify.handleSleep(function (wakeUp) { Module.smoPage.yieldTurn(wakeUp); }); });

WebBackend::WebBackend()
    : shown_(new std::uint8_t[kScreenWidth * kScreenHeight]), tones_(new std::uint32_t[2 * kMaxTones]) {}

void WebBackend::openDisplay() {
  displayOpen_ = true;
  smoPageOpen();
  std::memset(shown_.get(), 0xff, kScreenWidth * kScreenHeight);  // nothing shown yet
  present();
}

void WebBackend::closeDisplay() {
  if (!displayOpen_) return;
  present();
  displayOpen_ = false;
  smoPageClose();
}

bool WebBackend::keyPressed() {
  if (!keys_.empty()) return true;
  if (++pollsSinceClock_ < kPollsPerClockLook) return false;
  return lookAtPage();
}

bool WebBackend::lookAtPage() {
  pollsSinceClock_ = 0;
  if (escAfterPolls_ != 0) {
    pollsSeen_ += kPollsPerClockLook;
    if (pollsSeen_ >= escAfterPolls_) {
      escAfterPolls_ = 0;
      escQueuedMs_ = emscripten_get_now();
      queueKey(27, 0);
      return true;
    }
  }
  if (emscripten_get_now() - lastTurnMs_ < kPollTurnMs) return false;
  present();
  giveTurn(0);
  return !keys_.empty();
}

std::uint8_t WebBackend::readKey() {
  ++waits_;
  present();
  while (keys_.empty()) {
    giveTurn(kWaitSliceMs);
    present();
  }
  const KeyStroke stroke = keys_.front();
  keys_.pop_front();
  lastLatinKey_ = stroke.latinKey;
  return stroke.code;
}

void WebBackend::delay(unsigned milliseconds) {
  present();
  if (soundingHz_ != 0 && toneCount_ < kMaxTones) {
    tones_[2 * toneCount_] = soundingHz_;
    tones_[2 * toneCount_ + 1] = milliseconds;
    ++toneCount_;
  }
  const double end = emscripten_get_now() + milliseconds;
  for (double now = emscripten_get_now(); now < end; now = emscripten_get_now()) {
    const double left = end - now;
    giveTurn(left < kWaitSliceMs ? static_cast<unsigned>(left) + 1 : kWaitSliceMs);
    present();
  }
}

void WebBackend::sound(unsigned frequencyHz) {
  soundingHz_ = frequencyHz;
  smoPageSound(frequencyHz);
}

void WebBackend::noSound() {
  soundingHz_ = 0;
  smoPageSound(0);
}

TimeOfDay WebBackend::timeOfDay() {
  if (clockFixed_) return fixedTime_;
  // The page gives the local time of day in hundredths of a second.
  const auto hundredths = static_cast<std::uint32_t>(smoPageTimeOfDay());
  return TimeOfDay{static_cast<std::uint16_t>(hundredths / 360000 % 24), static_cast<std::uint16_t>(hundredths / 6000 % 60),
                   static_cast<std::uint16_t>(hundredths / 100 % 60), static_cast<std::uint16_t>(hundredths % 100)};
}

void WebBackend::queueKey(std::uint8_t code, std::uint8_t latinKey) { keys_.push_back(KeyStroke{code, latinKey}); }

void WebBackend::fixClock(TimeOfDay time) {
  clockFixed_ = true;
  fixedTime_ = time;
}

void WebBackend::giveTurn(unsigned milliseconds) {
  if (milliseconds == 0) {
    smoPageYield();
  } else {
    emscripten_sleep(milliseconds);
  }
  lastTurnMs_ = emscripten_get_now();
}

void WebBackend::present() {
  if (!displayOpen_) return;
  const std::uint8_t* frame = &screen().pixels[0][0];
  constexpr std::size_t kSize = std::size_t{kScreenWidth} * kScreenHeight;
  if (std::memcmp(shown_.get(), frame, kSize) == 0) return;
  std::memcpy(shown_.get(), frame, kSize);
  lastPresentMs_ = emscripten_get_now();
  smoPagePresent(shown_.get(), &kPalette[0].r);
}
