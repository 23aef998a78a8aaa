// The screen geometry of the six result charts, from a filled table.
#pragma once

#include "params/model_params.h"
#include "results/results_table.h"

void computeChartScaling(ModelParams params, ResultsTable& table);
