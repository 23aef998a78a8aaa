// The fatal error report: a failure of file input or output, or a real too
// large to be stored, ends the program at once with
// "Runtime error NNN at XXXX:XXXX." on the console and the code as status.
#pragma once

#include <string>

constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyOpenFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorReadPastEnd = 100;   // a read shorter than one record
constexpr int kErrorDiskWrite = 101;     // a write shorter than asked (disk full)
constexpr int kErrorFloatOverflow = 205; // a real too large to be stored
constexpr int kErrorFloatInvalid = 207;  // an undefined real (never produced by the model)

// The text of the report for a code, without the line end.
std::string fatalErrorText(int code);

// Writes the report for `code` to the console and ends the program with
// `code` as its exit status.
[[noreturn]] void fatalError(int code);

// Maps an errno value of a failed file operation to the report's code:
// 2 not found, 3 path not found, 4 too many open files, 5 access denied,
// 101 disk full; any other value is passed on as it is.
int fileErrorCode(int errnoValue);
