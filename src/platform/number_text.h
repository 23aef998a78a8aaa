// Conversions between reals and text, as screens, the field editor and the
// event log show numbers. A value is formatted at the precision it is
// passed in; a stored real is taken exactly.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/stored_real.h"

// A short text held in place, so formatting allocates nothing.
struct NumberText {
  char chars[96];
  int length;
  std::string_view view() const { return {chars, static_cast<std::size_t>(length)}; }
};

// Fixed-point text with `decimals` decimals, padded with spaces on the left
// to `width`, then cut to its first `maxLength` characters.
NumberText formatFixed(Extended x, int width, int decimals, int maxLength);
// The fixed-point text of x with the interval of values that give the same
// text: every double d with low <= d <= high formats, with the same width,
// decimals and maximum length, to exactly `text`. The interval is empty
// (low > high) where none is worked out: negative values, values too large
// or with too many decimals for 18 digits, infinity and NaN.
struct FixedText {
  NumberText text;
  double low, high;
};
FixedText formatFixedWithRange(double x, int width, int decimals, int maxLength);
// Exponential text in a field of `width` (width − 8 significant digits, 2..18).
NumberText formatExponential(Extended x, int width);
// Decimal digits, "-" first when negative, no fill.
NumberText formatInteger(std::int64_t n);
// Reads a real; errorPosition is 0 on success, else the position (from 1)
// of the first character not taken, and the result is 0.
Extended parseReal(std::string_view text, int& errorPosition);
