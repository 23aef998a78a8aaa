// Menu item 1: the parameter list and the field editor in turn until Esc.
#pragma once

void runParameterEntry();  // works on the program's ModelParams
