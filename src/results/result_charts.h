// Menu item 3: the six result charts of the last saved sweep.
#pragma once

#include "results/results_table.h"

void showResultCharts();  // works on the program's ResultsTable
void drawResultChart(int chart, const ResultsTable& table);
void drawPointMarker(int x, int y, int color);
