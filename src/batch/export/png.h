// The six result charts as PNG files, drawn by the results view's own code.
#pragma once

#include <string>

#include "results/results_table.h"

// chart-P1.png .. chart-M3.png, for charts 1..6 (index 0 unused).
constexpr const char* kChartNames[7] = {"",             "chart-P1.png", "chart-P2.png", "chart-P3.png",
                                        "chart-M1.png", "chart-M2.png", "chart-M3.png"};

// Draws each chart of `table` into the framebuffer and saves it in the
// current folder, each whole or not at all; the chart's closing key is
// answered by the batch backend.
// On failure `problem` holds one line naming the file.
bool writeChartFiles(const ResultsTable& table, std::string& problem);
