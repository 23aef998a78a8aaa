// Menu item 2: one realization per device rate from rateFrom in steps of
// rateStep until the rate reaches rateTo, recorded in the results table and
// saved to "laststat.rez" when the user did not stop the sweep.
#pragma once

void runRateSweep();  // works on the program-level data
