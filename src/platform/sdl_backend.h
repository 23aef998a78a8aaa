// The windowed backend: shows the framebuffer in an SDL2 window in the
// standard palette, turns key presses into key codes, and sounds the
// speaker as a square wave through SDL audio.
//
// The window is scaled by the largest whole number that fits the usable
// desktop, with nearest-neighbour sampling; it can be resized, and Alt+Enter
// or F11 toggles full screen, where the picture again takes the largest
// whole scale. Closing the window ends the program with exit status 0. A
// display that cannot be opened, or a video driver that shows nothing
// (offscreen, dummy, evdev) when the user did not ask for it with
// SDL_VIDEODRIVER, ends it with one line on stderr and status 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

class SdlBackend : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  void openDisplay() override;
  void closeDisplay() override;
  void clearTextScreen() override;
  bool keyPressed() override;
  std::uint8_t readKey() override;
  std::uint8_t latinKeyOfLastRead() override { return lastLatinKey_; }
  void sound(unsigned frequencyHz) override;
  void noSound() override;
  void delay(unsigned milliseconds) override;
  TimeOfDay timeOfDay() override;

 private:
  [[gnu::noinline]] bool lookAtWindow();  // keyPressed's look at the clock, the events and the frame
  void pumpEvents();                    // takes every pending window event
  void waitForEvents(unsigned maxMilliseconds);
  void handleEvent(const SDL_Event& event);
  void queueKey(std::uint8_t code, std::uint8_t latinKey = kNoLatinKey);
  void queueText(const char* utf8);
  void presentIfDue();                  // while polling: when pollFrameMs_ have passed
  void present();                       // shows the framebuffer now if it changed
  void toggleFullScreen();
  void openAudio();
  void startAudio();
  void shutDown();
  [[noreturn]] void quitProgram();      // the window was closed
  static void fillAudio(void* self, std::uint8_t* stream, int length);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool videoStarted_ = false;
  std::deque<KeyStroke> keys_;
  std::uint8_t textKey_ = kNoLatinKey;      // the key whose text is still to come
  std::uint8_t lastLatinKey_ = kNoLatinKey; // the key of the code readKey took last

  // KeyPressed looks at the clock only every so many calls, and at the
  // window system only when a millisecond has passed since the last look.
  unsigned pollsSinceClock_ = 0;
  std::uint64_t lastPumpMs_ = 0;
  std::uint64_t lastPresentMs_ = 0;
  std::uint64_t pollFrameMs_ = 0;          // the pause between frames while polling, set by each frame drawn
  bool redrawNeeded_ = true;
  int windowedWidth_ = 0, windowedHeight_ = 0;  // the window's size before full screen
  std::unique_ptr<std::uint8_t[]> shown_;  // the frame last presented
  std::unique_ptr<std::uint32_t[]> argb_;  // conversion buffer for the texture

  // The speaker: the audio callback reads these from SDL's audio thread.
  std::uint32_t audioDevice_ = 0;
  bool audioTried_ = false;
  int audioRate_ = 0;
  std::atomic<unsigned> toneHz_{0};
  double phase_ = 0.0;                  // audio thread only: position in the period, 0..1
};
