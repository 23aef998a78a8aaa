// The keyboard, speaker and clock services, passed on to the backend in force.
#include "platform/backend.h"

#include "platform/clock.h"
#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "platform/sound.h"

namespace {

// Until a backend is set the services run blind rather than crash.
HeadlessBackend gFallback;
Backend* gBackend = &gFallback;

}  // namespace

Backend* setBackend(Backend* backend) {
  Backend* previous = gBackend;
  gBackend = backend != nullptr ? backend : &gFallback;
  return previous;
}

Backend& currentBackend() { return *gBackend; }

bool KeyPressed() { return gBackend->keyPressed(); }
std::uint8_t ReadKey() { return gBackend->readKey(); }
KeyStroke ReadKeyStroke() {
  const std::uint8_t code = gBackend->readKey();
  return KeyStroke{code, gBackend->latinKeyOfLastRead()};
}
void Sound(unsigned frequencyHz) { gBackend->sound(frequencyHz); }
void NoSound() { gBackend->noSound(); }
void Delay(unsigned milliseconds) { gBackend->delay(milliseconds); }
TimeOfDay GetTime() { return gBackend->timeOfDay(); }
