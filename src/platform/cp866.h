// The program's texts are written in the sources in UTF-8 and shown and
// written in code page CP866; this converts them (through iconv).
#pragma once

#include <string>
#include <string_view>

// Converts UTF-8 text to CP866 bytes. A character CP866 lacks becomes '?'.
std::string toCp866(std::string_view utf8);

// Converts CP866 bytes to UTF-8 (for messages and test output).
std::string fromCp866(std::string_view cp866);
