// The text of a stored real in smo-batch's outputs: the shortest decimal
// that the field editor's reader reads back as the same stored value.
#pragma once

#include <string>

#include "platform/stored_real.h"

// The shortest decimal text that parseReal reads back as the stored value:
// plain decimals from 1e-6 to below 1e21, d.ddde±x beyond.
std::string storedRealText(Real value);
// The shortest decimal text that reads back as the same double (to_chars).
std::string doubleText(double value);
