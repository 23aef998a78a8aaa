// The backend in a web browser (built with emscripten): the framebuffer
// drawn into the page's canvas in the standard palette, keys from the page's
// keyboard events, the speaker as a square wave through WebAudio, the time
// of day from the browser's clock.
//
// The program's waits block as they do on the desktop: a key poll, a
// prompt or a delay that must let the browser run gives it the turn (the
// build runs with ASYNCIFY: emscripten_sleep for prompts and delays, and a
// turn that comes back as soon as the page's pending tasks have run for the
// polls), during which the page delivers keys (smo_web_key), paints and
// stores the files. While a
// realization polls the keyboard the picture is shown at most 30 times a
// second, as in the window.
//
// The page's script (web/smo-page.js) is the other half: it owns the
// canvas, the audio context and the keyboard listener, and calls the
// functions exported below.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "platform/backend.h"

class WebBackend : public Backend {
 public:
  WebBackend();

  void openDisplay() override;
  void closeDisplay() override;
  void clearTextScreen() override {}
  bool keyPressed() override;
  std::uint8_t readKey() override;
  std::uint8_t latinKeyOfLastRead() override { return lastLatinKey_; }
  void sound(unsigned frequencyHz) override;
  void noSound() override;
  void delay(unsigned milliseconds) override;
  TimeOfDay timeOfDay() override;

  // From the page.
  void queueKey(std::uint8_t code, std::uint8_t latinKey);
  void fixClock(TimeOfDay time);  // the clock stands at this time (a page parameter)
  std::uint32_t waitsBegun() const { return waits_; }
  // The tones sounded so far, frequency and milliseconds in turn.
  const std::uint32_t* toneRecord() const { return tones_.get(); }
  std::uint32_t toneCount() const { return toneCount_; }
  // For the benchmark: an Esc is queued once this many keyboard polls have
  // been made (counted a look at the page at a time), and when it was.
  void escAfterPolls(std::uint64_t polls) {
    escAfterPolls_ = polls;
    pollsSeen_ = 0;
  }
  std::uint64_t pollsSeen() const { return pollsSeen_; }
  double escQueuedMs() const { return escQueuedMs_; }

 private:
  [[gnu::noinline]] bool lookAtPage();  // keyPressed's look at the clock, the keys and the frame
  void present();                       // draws the framebuffer into the canvas if it changed
  void giveTurn(unsigned milliseconds); // lets the browser run for about that long

  std::deque<KeyStroke> keys_;
  std::uint8_t lastLatinKey_ = 0;
  unsigned pollsSinceClock_ = 0;
  double lastTurnMs_ = 0;
  double lastPresentMs_ = 0;
  bool displayOpen_ = false;
  bool clockFixed_ = false;
  TimeOfDay fixedTime_{};
  std::uint32_t waits_ = 0;
  unsigned soundingHz_ = 0;
  std::unique_ptr<std::uint8_t[]> shown_;  // the frame last drawn into the canvas
  std::unique_ptr<std::uint32_t[]> tones_;
  std::uint32_t toneCount_ = 0;
  std::uint64_t escAfterPolls_ = 0;
  std::uint64_t pollsSeen_ = 0;
  double escQueuedMs_ = 0;
};
