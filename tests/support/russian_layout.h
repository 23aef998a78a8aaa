// Typing in the Russian keyboard layout through the headless backend: each
// character is queued with its CP866 code and the key it sits on, named by
// what that key types in the Latin layout (т on the N key, ю on the point).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp866.h"
#include "platform/headless_backend.h"

// The Russian layout's letters and the Latin keys they are typed on, small
// and capital; digits and the space are on their own keys in both layouts.
inline std::uint8_t latinKeyOfRussian(std::string_view utf8Character) {
  static const std::string_view russianSmall[] = {"й", "ц", "у", "к", "е", "н", "г", "ш", "щ", "з", "х",
                                                  "ъ", "ф", "ы", "в", "а", "п", "р", "о", "л", "д", "ж",
                                                  "э", "я", "ч", "с", "м", "и", "т", "ь", "б", "ю", "ё"};
  static const std::string_view russianCapital[] = {"Й", "Ц", "У", "К", "Е", "Н", "Г", "Ш", "Щ", "З", "Х",
                                                    "Ъ", "Ф", "Ы", "В", "А", "П", "Р", "О", "Л", "Д", "Ж",
                                                    "Э", "Я", "Ч", "С", "М", "И", "Т", "Ь", "Б", "Ю", "Ё"};
  static const char latin[] = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
  for (std::size_t i = 0; i < std::size(russianSmall); ++i)
    if (utf8Character == russianSmall[i] || utf8Character == russianCapital[i])
      return static_cast<std::uint8_t>(latin[i]);
  if (utf8Character == "." || utf8Character == ",") return '/';  // the Russian point and comma share a key
  if (utf8Character.size() == 1 && ((utf8Character[0] >= '0' && utf8Character[0] <= '9') || utf8Character[0] == ' '))
    return static_cast<std::uint8_t>(utf8Character[0]);
  ADD_FAILURE() << "no key for \"" << utf8Character << "\" in the Russian layout table";
  return kNoLatinKey;
}

// Queues every character of a UTF-8 text as typed in the Russian layout.
inline void typeInRussianLayout(HeadlessBackend& backend, std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t size = static_cast<unsigned char>(utf8[at]) < 0x80 ? 1 : 2;  // Cyrillic takes two bytes
    const std::string_view character = utf8.substr(at, size);
    at += size;
    const std::string code = toCp866(character);
    backend.pressKeyOn(latinKeyOfRussian(character), static_cast<std::uint8_t>(code[0]));
  }
}
