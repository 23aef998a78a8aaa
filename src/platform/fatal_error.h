// The fatal error report: a failure of file input or output, or a real too
// large to be stored, ends the program at once with
// "Runtime error NNN at XXXX:XXXX." on the console and the code as status.
// A failed file operation also says on stderr, in one line, which file,
// which operation and the system's reason.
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

// A line a program adds on stderr to the report of a code that names no
// file (205: what grew too large, and where), written by `note` just before
// the end; null: none (the window program adds nothing).
void setFatalErrorNote(void (*note)(int code));

// Maps an errno value of a failed file operation to the report's code:
// 2 not found, 3 path not found, 4 too many open files, 5 access denied,
// 101 disk full; any other value is passed on as it is.
int fileErrorCode(int errnoValue);

// The name the explanation line starts with. By default the name the
// program was invoked by, without its folder ("smo", "smo-batch"); a main
// may set another. The text is not copied: it must outlive the program.
void setProgramName(const char* name);
const char* programName();

// The explanation line of a failed file operation, without the line end:
// "smo: cannot append to fileout.dat: Is a directory". An errnoValue of 0 (a
// write that came up short without a reason) reads as a full disk.
std::string fileFailureText(int errnoValue, const char* operation, const char* fileName);

// Ends the program for a failed file operation: the report with the code
// fileErrorCode gives (101 for an errnoValue of 0), then the explanation
// line on stderr.
[[noreturn]] void fatalFileError(int errnoValue, const char* operation, const char* fileName);
