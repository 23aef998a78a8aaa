// What a backend provides behind the screen, keyboard, speaker and clock
// services. The drawing itself always goes into the one software
// framebuffer (framebuffer.h); a backend shows it, feeds keys and sounds.
// Two backends implement this: the SDL window (sdl_backend.cpp) and the
// headless one for tests and batch runs (headless_backend.h).
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/keyboard.h"

class Backend {
 public:
  virtual ~Backend() = default;

  virtual void openDisplay() = 0;      // InitGraph: make the framebuffer visible
  virtual void closeDisplay() = 0;     // CloseGraph
  virtual void clearTextScreen() = 0;  // ClrScr
  virtual bool keyPressed() = 0;       // must be cheap: called once per simulated event
  virtual std::uint8_t readKey() = 0;  // blocks until a key code is there
  // The Latin key (keyboard.h) of the code readKey took last.
  virtual std::uint8_t latinKeyOfLastRead() = 0;
  virtual void sound(unsigned frequencyHz) = 0;
  virtual void noSound() = 0;
  virtual void delay(unsigned milliseconds) = 0;
  virtual TimeOfDay timeOfDay() = 0;
};

// The backend every service goes through. It must be set before the first
// service is used; the previous one is returned.
Backend* setBackend(Backend* backend);
Backend& currentBackend();
