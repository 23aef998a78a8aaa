// The wording every smo-batch message shares: the program's name in front,
// names and texts the user gave in double quotes, each with the escape of
// platform/escaped_text.h (a byte that is not UTF-8 as \xHH), so that any
// name can be said in one line of UTF-8.
#pragma once

#include <string>
#include <string_view>

constexpr const char* kBatchName = "smo-batch";

// "smo-batch: <what>", one line.
std::string problemLine(std::string_view what);
// "\"<text>\"", escaped.
std::string inQuotes(std::string_view text);
// "1 realization", "2 realizations": a count with its noun in the number it takes.
std::string counted(long long count, std::string_view singular, std::string_view plural);
// A name the user gave (a file, a folder) as it is said outside quotes, in
// the closing lines, in run.json and in the report: escaped.
std::string nameText(std::string_view name);
// Says `line` on stderr as a command's last line and gives back `status`,
// the exit status it ends with: `return endCommand(kBatchRefused, problem);`.
int endCommand(int status, const std::string& line);
