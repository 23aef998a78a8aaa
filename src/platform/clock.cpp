// The text of a time of day.
#include "platform/clock.h"

#include <cstdio>

std::string clockText(const TimeOfDay& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", unsigned{time.hours}, unsigned{time.minutes},
                unsigned{time.seconds}, unsigned{time.hundredths});
  return text;
}
