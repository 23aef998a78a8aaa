// The wording every smo-batch message shares: the program's name in front,
// names and texts the user gave in double quotes.
#pragma once

#include <string>
#include <string_view>

constexpr const char* kBatchName = "smo-batch";

// "smo-batch: <what>", one line.
std::string problemLine(std::string_view what);
// "\"<text>\"".
std::string inQuotes(std::string_view text);
// Says `line` on stderr as a command's last line and gives back `status`,
// the exit status it ends with: `return endCommand(kBatchRefused, problem);`.
int endCommand(int status, const std::string& line);
