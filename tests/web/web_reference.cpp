// The desktop program's side of the browser tests: runs the program (the
// same runProgram the window runs) on the headless backend in OUTDIR with
// the clock fixed, feeding it the scripted keys one at each blocking key
// read, and writes the frame on show at every such read as
// frame-NNN.bin (640 × 480 colour numbers, row by row) and frame-NNN.png,
// and the frame on show as each tone sounds as tone-NNN.bin and .png.
// The program's files (laststat.rez, fileout.dat) are left in OUTDIR.
//
//   web_reference OUTDIR HH:MM:SS.CC KEY...
//
// A KEY is enter, esc, left, right, up, down, backspace, a single
// character (its CP866 code), or esc@N: an Esc that the realization's poll
// sees from its N-th call on (N counted over the whole run). When the keys
// run out the program is left where it waits.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/framebuffer.h"
#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "shell/program.h"

namespace {

constexpr std::uint64_t kOnlyWhenWaiting = ~std::uint64_t{0};  // a poll never sees it

class RecordingBackend : public HeadlessBackend {
 public:
  explicit RecordingBackend(std::string folder) : folder_(std::move(folder)) {}
  std::uint8_t readKey() override {
    write("frame", frames_++);
    return HeadlessBackend::readKey();
  }
  void delay(unsigned milliseconds) override {
    if (soundingHz() != 0) write("tone", tones_++);
    HeadlessBackend::delay(milliseconds);
  }

 private:
  void write(const char* kind, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%03d", kind, number);
    const std::string base = folder_ + "/" + name;
    if (std::FILE* f = std::fopen((base + ".bin").c_str(), "wb")) {
      std::fwrite(&screen().pixels[0][0], 1, sizeof screen().pixels, f);
      std::fclose(f);
    }
    writePng(screen(), base + ".png");
  }

  std::string folder_;
  int frames_ = 0;
  int tones_ = 0;
};

bool addKey(RecordingBackend& backend, const std::string& key) {
  if (key == "enter") backend.pressKey(kKeyEnter, kOnlyWhenWaiting);
  else if (key == "esc") backend.pressKey(kKeyEsc, kOnlyWhenWaiting);
  else if (key == "backspace") backend.pressKey(kKeyBackspace, kOnlyWhenWaiting);
  else if (key == "left" || key == "right" || key == "up" || key == "down") {
    backend.pressKey(kKeyExtended, kOnlyWhenWaiting);
    const std::uint8_t scan = key == "left" ? kScanLeft : key == "right" ? kScanRight : key == "up" ? kScanUp : kScanDown;
    backend.pressKey(scan, kOnlyWhenWaiting);
  } else if (key.rfind("esc@", 0) == 0) {
    backend.pressKey(kKeyEsc, std::strtoull(key.c_str() + 4, nullptr, 10));
  } else if (key.size() == 1) {
    backend.pressKey(static_cast<std::uint8_t>(key[0]), kOnlyWhenWaiting);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned h, m, s, c;
  if (argc < 3 || std::sscanf(argv[2], "%u:%u:%u.%u", &h, &m, &s, &c) != 4) {
    std::fprintf(stderr, "usage: web_reference OUTDIR HH:MM:SS.CC KEY...\n");
    return 2;
  }
  RecordingBackend backend(argv[1]);
  backend.setTimeOfDay({static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(s),
                        static_cast<std::uint16_t>(c)});
  for (int i = 3; i < argc; ++i) {
    if (!addKey(backend, argv[i])) {
      std::fprintf(stderr, "web_reference: unknown key %s\n", argv[i]);
      return 2;
    }
  }
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  setBackend(&backend);
  try {
    runProgram();
  } catch (const KeyScriptExhausted&) {
    // The program waits for a key that is not in the script: its frame is
    // the last one written.
  }
  return 0;
}
