// The character-type locale of the desktop the program runs on.
#pragma once

// Takes the character type (LC_CTYPE) from the environment (LC_ALL,
// LC_CTYPE, LANG), so that the window system can convert the UTF-8 window
// title and mark it as UTF-8. Where the environment names the plain "C"
// locale, or one that is not installed, the character type is "C.UTF-8":
// the title is Russian and plain ASCII has no room for it. Every other
// category stays "C": numbers are read and written with a point whatever
// the user's locale.
void useCharacterTypeOfEnvironment();
