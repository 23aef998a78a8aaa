// The character-type locale of the desktop, for the window system's
// conversion of the window title.
#pragma once

#include <string>

// Takes the character type (LC_CTYPE) from the environment (LC_ALL,
// LC_CTYPE, LANG), so that the window system can convert the UTF-8 window
// title and mark it as UTF-8 (_NET_WM_NAME). Where the environment names the
// plain "C" locale, or one that is not installed, the character type is
// "C.UTF-8": the title is Russian and plain ASCII has no room for it. Every
// other category stays "C": numbers are read and written with a point
// whatever the user's locale. Returns the character type it replaced.
std::string takeCharacterTypeOfEnvironment();
// Puts back the character type `takeCharacterTypeOfEnvironment` returned.
//
// The program holds the desktop's character type only while it creates its
// window, and runs in "C" otherwise: SDL 2.26 looks up the text of every key
// release with XLookupString, which in a UTF-8 locale gives a Cyrillic letter
// as two bytes; SDL takes them for Latin-1, converts them into a buffer with
// no room for the closing zero and reads past its end. In "C" the lookup gives
// nothing for such a key, and the text of a key press comes through the input
// context, which SDL opened in the desktop's locale itself.
void restoreCharacterType(const std::string& previous);
