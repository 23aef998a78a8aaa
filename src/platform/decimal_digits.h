// The 18 leading decimal digits of the exact binary value of a real, the
// starting point of every number text: N = |x| × 10^(17 − E) rounded to the
// nearest integer, with E the decimal exponent that gives N 18 digits.
#pragma once

#include <cstdint>

#include "platform/stored_real.h"

struct DecimalDigits {
  std::uint64_t n;  // 10^17 <= n < 10^18; 0 for x = 0
  int exponent;     // E: |x| is about n × 10^(E − 17); 0 for x = 0
};

// The digits of a finite x, rounded to nearest with halves rounded up (away
// from zero). Exact; from about 1e-10 to 1e18 it takes a 128-bit product and
// a shift, elsewhere the big-integer path below.
DecimalDigits decimalDigits(Extended x);
// The same for a double (every stored real is one), passed in a register.
DecimalDigits decimalDigits(double x);
// The same result through exact big-integer division alone, for any finite x.
DecimalDigits decimalDigitsExact(Extended x);
