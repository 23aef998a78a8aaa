// The windowed backend on SDL2: the framebuffer in a window, keys as codes,
// the speaker as a square wave.
#include "platform/sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/character_locale.h"
#include "platform/cp866.h"
#include "platform/framebuffer.h"
#include "platform/palette.h"
#include "platform/window_scale.h"

namespace {

// What the program is, in its own language; SDL takes the title as UTF-8.
constexpr const char* kWindowTitle = "smo — моделирование системы массового обслуживания с отказами";
// KeyPressed calls between looks at the clock: the realization polls once an
// event, tens of millions of times a second, so even 1024 polls come round
// every few dozen microseconds, and events are still pumped each millisecond.
constexpr unsigned kPollsPerClockLook = 1024;
// While a realization polls the keyboard the picture is shown at most about
// 30 times a second, and the time spent showing it is kept to about 1/64 of
// the realization's: on a desktop drawn without a graphics card one frame
// takes one to a few milliseconds (more at a larger scale), and the
// realization waits for each. The pause after a frame is 64 times what the
// frame took, at least kPollFrameMs and at most kSlowestPollFrameMs, so the
// plot stays live, at 5 frames a second or more, on any desktop. Prompts and
// delays show every change within kWaitSliceMs as before.
constexpr std::uint64_t kPollFrameMs = 33;
constexpr std::uint64_t kSlowestPollFrameMs = 200;
constexpr std::uint64_t kPresentShareDivisor = 64;
constexpr unsigned kWaitSliceMs = 16;         // how long a blocking wait sleeps between frames (about 60 a second)
constexpr int kAudioRate = 44100;
constexpr std::int16_t kToneAmplitude = 6000; // a square wave at about a fifth of full scale

// PC scan codes of the extended keys, given after a 0.
int extendedScanCode(SDL_Keycode key, Uint16 modifiers) {
  switch (key) {
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    case SDLK_F1: return 59;
    case SDLK_F2: return 60;
    case SDLK_F3: return 61;
    case SDLK_F4: return 62;
    case SDLK_F5: return 63;
    case SDLK_F6: return 64;
    case SDLK_F7: return 65;
    case SDLK_F8: return 66;
    case SDLK_F9: return 67;
    case SDLK_F10: return 68;
    default: break;
  }
  // The keypad with Num Lock off moves like the cursor keys; with Num Lock
  // on it types digits, which arrive as text.
  if (modifiers & KMOD_NUM) return -1;
  switch (key) {
    case SDLK_KP_8: return 72;
    case SDLK_KP_2: return 80;
    case SDLK_KP_4: return 75;
    case SDLK_KP_6: return 77;
    case SDLK_KP_7: return 71;
    case SDLK_KP_1: return 79;
    case SDLK_KP_9: return 73;
    case SDLK_KP_3: return 81;
    case SDLK_KP_0: return 82;
    case SDLK_KP_PERIOD: return 83;
    default: return -1;
  }
}

// What a key types in the Latin layout without Shift, by its position on
// the keyboard (SDL's scancode); kNoLatinKey for the keys without a
// character of their own.
std::uint8_t latinKeyOf(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return static_cast<std::uint8_t>('a' + (scancode - SDL_SCANCODE_A));
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return static_cast<std::uint8_t>('1' + (scancode - SDL_SCANCODE_1));
  switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_SPACE: return ' ';
    case SDL_SCANCODE_MINUS: return '-';
    case SDL_SCANCODE_EQUALS: return '=';
    case SDL_SCANCODE_LEFTBRACKET: return '[';
    case SDL_SCANCODE_RIGHTBRACKET: return ']';
    case SDL_SCANCODE_BACKSLASH: return '\\';
    case SDL_SCANCODE_SEMICOLON: return ';';
    case SDL_SCANCODE_APOSTROPHE: return '\'';
    case SDL_SCANCODE_GRAVE: return '`';
    case SDL_SCANCODE_COMMA: return ',';
    case SDL_SCANCODE_PERIOD: return '.';
    case SDL_SCANCODE_SLASH: return '/';
    default: return kNoLatinKey;
  }
}

// Video drivers that open no window anyone can see. SDL falls back to them
// when it finds no desktop, and the program would then wait for keys that
// never come.
bool showsNothing(const char* driver) {
  return driver == nullptr || SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
         SDL_strcasecmp(driver, "evdev") == 0;
}

[[noreturn]] void cannotOpenDisplay(const char* why) {
  std::fprintf(stderr,
               "smo: cannot open the display (%s); run smo in a desktop session, or set DISPLAY to a running X "
               "server\n",
               why);
  std::exit(1);
}

// Runs `start` with stderr on /dev/null: the window and sound libraries
// report a missing desktop or device in lines of their own, where the
// program says it once in its own words.
template <typename Start>
auto withoutLibraryChatter(Start start) {
  std::fflush(stderr);
  const int savedStderr = dup(STDERR_FILENO);
  const int devNull = open("/dev/null", O_WRONLY);
  if (savedStderr >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
  auto result = start();
  if (savedStderr >= 0 && devNull >= 0) dup2(savedStderr, STDERR_FILENO);
  if (savedStderr >= 0) close(savedStderr);
  if (devNull >= 0) close(devNull);
  return result;
}

// The palette as the texture's ARGB pixels.
struct ArgbPalette {
  Uint32 colors[16];
  constexpr ArgbPalette() : colors{} {
    for (int c = 0; c < 16; ++c)
      colors[c] = 0xFF000000u | (Uint32{kPalette[c].r} << 16) | (Uint32{kPalette[c].g} << 8) | Uint32{kPalette[c].b};
  }
};
constexpr ArgbPalette kArgb;

// Length of the UTF-8 character that starts with `lead`.
int utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

SdlBackend::SdlBackend()
    : shown_(new std::uint8_t[kScreenWidth * kScreenHeight]), argb_(new std::uint32_t[kScreenWidth * kScreenHeight]) {}

SdlBackend::~SdlBackend() { shutDown(); }

void SdlBackend::openDisplay() {
  if (window_) return;
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Ctrl+C and kill end the program as signals do; only closing the window
  // is a normal end.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!videoStarted_) {
    const int started = withoutLibraryChatter([] { return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS); });
    if (started != 0) cannotOpenDisplay(SDL_GetError());
    videoStarted_ = true;
    // A driver the user asked for by SDL_VIDEODRIVER is taken as it is.
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((chosen == nullptr || *chosen == '\0') && showsNothing(driver)) {
      SDL_Quit();
      videoStarted_ = false;
      cannotOpenDisplay("no desktop session was found");
    }
  }

  // The largest whole scale that fits the usable desktop.
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) scale = windowScale(usable.w, usable.h);

  // The window system converts the UTF-8 title in the desktop's character
  // type; the program runs in "C" otherwise (see character_locale.h). An
  // OpenGL renderer makes the window anew, title and all, so the renderer is
  // made in the same character type.
  const std::string characterType = takeCharacterTypeOfEnvironment();
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                             kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window_) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  restoreCharacterType(characterType);
  if (renderer_) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
  }
  if (!texture_) {
    const std::string why = SDL_GetError();
    shutDown();
    cannotOpenDisplay(why.c_str());
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  // The picture keeps its 640×480 shape and is scaled by whole numbers,
  // with black borders in a window of any other size.
  SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  SDL_StartTextInput();
  redrawNeeded_ = true;
  present();
}

void SdlBackend::closeDisplay() { shutDown(); }

// The window has no text screen of its own to clear.
void SdlBackend::clearTextScreen() {}

bool SdlBackend::keyPressed() {
  if (!keys_.empty()) return true;
  if (++pollsSinceClock_ < kPollsPerClockLook) return false;
  return lookAtWindow();
}

// Kept out of keyPressed, so that the poll that only counts saves and
// restores no registers for the window system's calls.
bool SdlBackend::lookAtWindow() {
  pollsSinceClock_ = 0;
  const std::uint64_t now = SDL_GetTicks64();
  if (now == lastPumpMs_) return false;  // looked less than a millisecond ago
  lastPumpMs_ = now;
  pumpEvents();
  presentIfDue();
  return !keys_.empty();
}

std::uint8_t SdlBackend::readKey() {
  if (keys_.empty()) {
    present();
    while (keys_.empty()) {
      waitForEvents(kWaitSliceMs);
      present();
    }
  }
  const KeyStroke stroke = keys_.front();
  keys_.pop_front();
  lastLatinKey_ = stroke.latinKey;
  return stroke.code;
}

void SdlBackend::delay(unsigned milliseconds) {
  present();
  const std::uint64_t end = SDL_GetTicks64() + milliseconds;
  for (std::uint64_t now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
    const std::uint64_t left = end - now;
    waitForEvents(static_cast<unsigned>(left < kWaitSliceMs ? left : kWaitSliceMs));
    present();
  }
}

void SdlBackend::sound(unsigned frequencyHz) {
  openAudio();
  toneHz_.store(frequencyHz, std::memory_order_relaxed);
}

void SdlBackend::noSound() { toneHz_.store(0, std::memory_order_relaxed); }

TimeOfDay SdlBackend::timeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return TimeOfDay{static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
                   static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                   static_cast<std::uint16_t>(now.tv_nsec / 10000000)};
}

void SdlBackend::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
}

void SdlBackend::waitForEvents(unsigned maxMilliseconds) {
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, static_cast<int>(maxMilliseconds))) {
    handleEvent(event);
    pumpEvents();
  }
}

void SdlBackend::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quitProgram();
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_RESTORED)
        redrawNeeded_ = true;
      break;
    case SDL_TEXTINPUT:
      queueText(event.text.text);
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      const Uint16 modifiers = event.key.keysym.mod;
      // The character this key types comes as text after it; it is typed on
      // this key.
      textKey_ = latinKeyOf(event.key.keysym.scancode);
      if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        if (modifiers & KMOD_ALT) {
          // Alt+Enter switches full screen and is no Enter for the program.
          if (!event.key.repeat) toggleFullScreen();
        } else {
          queueKey(13);
        }
      } else if (key == SDLK_F11) {
        // F11 switches full screen as Alt+Enter does.
        if (!event.key.repeat) toggleFullScreen();
      } else if (key == SDLK_ESCAPE) {
        queueKey(27);
      } else if (key == SDLK_BACKSPACE) {
        queueKey(8);
      } else if (key == SDLK_TAB) {
        queueKey(9);
      } else if (const int scan = extendedScanCode(key, modifiers); scan >= 0) {
        queueKey(0);
        queueKey(static_cast<std::uint8_t>(scan));
      }
      break;
    }
    default:
      break;
  }
}

void SdlBackend::queueKey(std::uint8_t code, std::uint8_t latinKey) { keys_.push_back(KeyStroke{code, latinKey}); }

// Ordinary keys arrive as text: each character becomes its CP866 code, and
// a character CP866 has no code for is dropped. The first character is the
// one the last key pressed typed; any more (from an input method) have no
// key of their own.
void SdlBackend::queueText(const char* utf8) {
  const std::size_t length = std::strlen(utf8);
  for (std::size_t at = 0; at < length;) {
    const std::size_t size = static_cast<std::size_t>(utf8Length(static_cast<unsigned char>(utf8[at])));
    const std::string_view character(utf8 + at, size < length - at ? size : length - at);
    at += character.size();
    const std::string code = toCp866(character);
    const std::uint8_t latinKey = textKey_;
    textKey_ = kNoLatinKey;
    if (code.size() != 1 || (code[0] == '?' && character != "?")) continue;
    queueKey(static_cast<std::uint8_t>(code[0]), latinKey);
  }
}

void SdlBackend::presentIfDue() {
  if (SDL_GetTicks64() - lastPresentMs_ >= pollFrameMs_) present();
}

void SdlBackend::present() {
  if (!texture_) return;
  const std::uint8_t* frame = &screen().pixels[0][0];
  lastPresentMs_ = SDL_GetTicks64();
  // The rows from the first to the last that differ from the frame shown
  // last; everything when the window must be drawn again anyway.
  int first = 0, last = kScreenHeight - 1;
  if (!redrawNeeded_) {
    const auto rowChanged = [&](int y) {
      return std::memcmp(shown_.get() + y * kScreenWidth, frame + y * kScreenWidth, kScreenWidth) != 0;
    };
    while (first < kScreenHeight && !rowChanged(first)) ++first;
    if (first == kScreenHeight) return;  // the same frame is on show
    while (!rowChanged(last)) --last;
  }
  redrawNeeded_ = false;
  const Uint64 started = SDL_GetPerformanceCounter();

  // Only those rows are converted and sent to the texture, which keeps the
  // others as they were shown.
  const std::size_t from = static_cast<std::size_t>(first) * kScreenWidth;
  const std::size_t to = static_cast<std::size_t>(last + 1) * kScreenWidth;
  std::memcpy(shown_.get() + from, frame + from, to - from);
  const std::uint8_t* source = shown_.get();
  for (std::size_t i = from; i < to; ++i) argb_[i] = kArgb.colors[source[i] & 15];
  const SDL_Rect rows{0, first, kScreenWidth, last - first + 1};
  SDL_UpdateTexture(texture_, &rows, argb_.get() + from, kScreenWidth * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);

  // The pause before the next frame a realization's polls show.
  const std::uint64_t tookUs = (SDL_GetPerformanceCounter() - started) * 1000000 / SDL_GetPerformanceFrequency();
  const std::uint64_t pause = tookUs * kPresentShareDivisor / 1000;
  pollFrameMs_ = pause < kPollFrameMs ? kPollFrameMs : pause > kSlowestPollFrameMs ? kSlowestPollFrameMs : pause;
}

void SdlBackend::toggleFullScreen() {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) {
    SDL_SetWindowFullscreen(window_, 0);
    // Back to the window's own size, also where no window manager answered
    // the request and the window never left it.
    SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
  } else {
    SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  redrawNeeded_ = true;
}

// Opens the audio device on the first tone. Where there is none the speaker
// stays silent; the delays that time the tones are kept all the same.
void SdlBackend::openAudio() {
  if (audioTried_) return;
  audioTried_ = true;
  // A missing speaker is no error here, so the sound libraries' lines about
  // it are kept off the console.
  withoutLibraryChatter([this] {
    startAudio();
    return 0;
  });
}

void SdlBackend::startAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec wanted{};
  wanted.freq = kAudioRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  wanted.callback = &SdlBackend::fillAudio;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  audioRate_ = kAudioRate;
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (audioDevice_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  SDL_PauseAudioDevice(audioDevice_, 0);
}

// The speaker's square wave: high for the first half of each period, low for
// the second; silence while no tone is on.
void SdlBackend::fillAudio(void* self, std::uint8_t* stream, int length) {
  auto* backend = static_cast<SdlBackend*>(self);
  auto* samples = reinterpret_cast<std::int16_t*>(stream);
  const int count = length / static_cast<int>(sizeof(std::int16_t));
  const unsigned hz = backend->toneHz_.load(std::memory_order_relaxed);
  if (hz == 0) {
    std::memset(stream, 0, static_cast<std::size_t>(length));
    backend->phase_ = 0.0;
    return;
  }
  const double step = static_cast<double>(hz) / backend->audioRate_;
  double phase = backend->phase_;
  for (int i = 0; i < count; ++i) {
    samples[i] = phase < 0.5 ? kToneAmplitude : static_cast<std::int16_t>(-kToneAmplitude);
    phase += step;
    if (phase >= 1.0) phase -= static_cast<int>(phase);
  }
  backend->phase_ = phase;
}

void SdlBackend::shutDown() {
  if (audioDevice_ != 0) {
    SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  keys_.clear();
  if (videoStarted_ || audioTried_) SDL_Quit();
  videoStarted_ = false;
  audioTried_ = false;
}

// Closing the window ends the program as "Выход" does: exit status 0.
void SdlBackend::quitProgram() {
  shutDown();
  std::exit(0);
}
