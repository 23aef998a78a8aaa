// A user's text (a file or folder name, an argument) made fit for JSON, a
// UTF-8 page and a one-line message, losslessly. Names on Linux are bytes;
// Latin-1 and CP866 names are not UTF-8, and JSON and the report hold only
// UTF-8. So every byte that is not part of a UTF-8 character (a stray or
// overlong byte, a surrogate, a code past U+10FFFF), and every control
// character (0x00 to 0x1F and 0x7F, which would break a line), is written
// \xHH with two lowercase hex digits, and a backslash is written \\; all
// other UTF-8 text is kept as it is. Reading \xHH back as the byte HH and
// \\ as one backslash gives the original bytes, the way a shell's $'...'
// does.
#pragma once

#include <string>
#include <string_view>

// `bytes` with the escapes above: always valid UTF-8, never a control
// character.
std::string escapedText(std::string_view bytes);
