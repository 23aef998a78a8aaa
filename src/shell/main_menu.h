// The main menu bar: four items across the top of the screen, a highlight
// moved with Left and Right, Enter chooses.
#pragma once

#include <cstdint>

#include "params/model_params.h"

// Returns the item chosen, 1..4. Resets params.item to 1 while
// params.escaped is false.
std::uint16_t runMainMenu(ModelParams& params);
