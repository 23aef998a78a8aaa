// The two messages that close a realization in the top band.
#pragma once

void askContinue(bool& abortFlag, const bool& lastRealizationFlag);  // one key; Esc, N, n stop
void showEarlyExit();  // red message and the low tone
