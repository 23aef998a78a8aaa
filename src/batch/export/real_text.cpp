// The shortest text of a stored real: the value rounded to 1, 2, ... 17
// significant digits until the text reads back as the same stored real.
#include "batch/export/real_text.h"

#include <charconv>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/number_text.h"

std::string storedRealText(Real value) {
  const double v = value.value();
  if (v == 0) return "0";
  std::string text;
  for (int digits = 1; digits <= 17; ++digits) {
    // The value rounded to `digits` significant digits, as d.ddde±x.
    char sci[48];
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, std::fabs(v));
    std::string mantissa;
    const char* p = sci;
    for (; *p != 'e'; ++p) {
      if (*p != '.') mantissa += *p;
    }
    const int exponent = std::atoi(p + 1);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    const int n = static_cast<int>(mantissa.size());

    text = v < 0 ? "-" : "";
    if (exponent >= -6 && exponent < 21) {
      // Plain decimals, as a spreadsheet shows them.
      if (exponent < 0) {
        text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
      } else if (exponent + 1 >= n) {
        text += mantissa + std::string(static_cast<std::size_t>(exponent + 1 - n), '0');
      } else {
        text += mantissa.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                mantissa.substr(static_cast<std::size_t>(exponent + 1));
      }
    } else {
      text += mantissa.substr(0, 1);
      if (n > 1) text += "." + mantissa.substr(1);
      text += "e" + std::to_string(exponent);
    }
    // A candidate rounded up past the largest stored real is not stored (that
    // would end the program); more digits bring it back below.
    int errorPosition = 0;
    const Extended back = parseReal(text, errorPosition);
    if (errorPosition == 0 && fabsl(back) < kStoredLimit && Real(back).value() == v) break;
  }
  return text;
}

std::string doubleText(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : std::string();
}
