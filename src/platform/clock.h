// The time of day, as the uniform generator is seeded from it.
#pragma once

#include <cstdint>
#include <string>

struct TimeOfDay {
  std::uint16_t hours;      // 0..23
  std::uint16_t minutes;    // 0..59
  std::uint16_t seconds;    // 0..59
  std::uint16_t hundredths; // 0..99
};

TimeOfDay GetTime();

// A time of day as smo-batch's --clock takes it and its outputs show it:
// HH:MM:SS.CC.
std::string clockText(const TimeOfDay& time);
