// The keyboard: key codes one at a time. An ordinary key gives its CP866
// code; an extended key gives 0 and then its scan code on the next read.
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

bool KeyPressed();       // a key code is waiting; nothing is taken
std::uint8_t ReadKey();  // waits for and takes one key code
