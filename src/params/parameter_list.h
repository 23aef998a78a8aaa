// The parameter list: six labelled rows on the left, a highlight moved with
// Up and Down; Enter edits the current row, Esc leaves parameter entry.
#pragma once

#include <cstdint>

#include "params/model_params.h"

std::uint16_t runParameterList(ModelParams& params);
