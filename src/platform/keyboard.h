// The keyboard: key codes one at a time. An ordinary key gives its CP866
// code; an extended key gives 0 and then its scan code on the next read.
//
// A code also comes with the key it was typed on, named by what that key
// types in the Latin layout. The code is what the layout in force typed; the
// key is read where the layout must not change the meaning (the N key at
// the question after a realization, the point in the field editor).
#pragma once

#include <cstdint>

constexpr std::uint8_t kKeyEnter = 13;
constexpr std::uint8_t kKeyEsc = 27;
constexpr std::uint8_t kKeyBackspace = 8;
constexpr std::uint8_t kKeyExtended = 0;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;

// The Latin key of a code that no known key typed: an extended key's codes,
// Enter, Esc and the like, or a character the window system gave alone.
constexpr std::uint8_t kNoLatinKey = 0;

struct KeyStroke {
  std::uint8_t code;      // the key code, as ReadKey gives it
  std::uint8_t latinKey;  // what the key types in the Latin layout without
                          // Shift ('n', '.', '5'), or kNoLatinKey
};

bool KeyPressed();             // a key code is waiting; nothing is taken
std::uint8_t ReadKey();        // waits for and takes one key code
KeyStroke ReadKeyStroke();     // the same, with the key it was typed on
