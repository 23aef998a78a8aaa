// Messages that take the place of a screen the program cannot show: the
// result charts without a usable results file, a sweep whose parameters
// cannot be run. Each waits for one key and returns to the menu.
#pragma once

#include <string_view>

#include "results/results_file.h"

// Clears the screen and shows, centred in the 8×8 font, the headline in
// `headlineColor`, the detail in white and the line "Нажмите любую клавишу
// для возврата в меню." in light grey; returns after one key code.
void showNotice(std::string_view headlineCp866, std::string_view detailCp866, int headlineColor);

// Says why the results cannot be shown: no sweep saved yet, or a damaged file.
void showLoadProblem(LoadProblem problem);
