// The character-type locale: LC_CTYPE from the environment, the rest "C".
#include "platform/character_locale.h"

#include <clocale>
#include <cstring>

std::string takeCharacterTypeOfEnvironment() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string previous = current != nullptr ? current : "C";
  const char* chosen = std::setlocale(LC_CTYPE, "");
  if (chosen == nullptr || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C");
  }
  // A program starts in "C" for every category; said again here so that the
  // decimal point cannot follow the user's locale by accident.
  std::setlocale(LC_NUMERIC, "C");
  return previous;
}

void restoreCharacterType(const std::string& previous) {
  if (std::setlocale(LC_CTYPE, previous.c_str()) == nullptr) std::setlocale(LC_CTYPE, "C");
}
