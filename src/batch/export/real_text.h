// The text of a stored real in smo-batch's outputs: the shortest decimal
// that the field editor's reader reads back as the same stored value.
#pragma once

#include <string>

#include "platform/stored_real.h"

// (2 − 2^-39) × 2^126, the largest stored real.
constexpr Extended kLargestStored = 0x1p127L - 0x1p87L;
// 2^127 − 2^86: from this magnitude on, storing rounds beyond the largest
// stored real and would end the program with the overflow report.
constexpr Extended kStoredLimit = 0x1p127L - 0x1p86L;

// The shortest decimal text that parseReal reads back as the stored value:
// plain decimals from 1e-6 to below 1e21, d.ddde±x beyond.
std::string storedRealText(Real value);
