// The field editor: a boxed text field right of the current row, where the
// user erases and types digits and a point.
#pragma once

#include "params/model_params.h"

void editParameterField(ModelParams& params);
