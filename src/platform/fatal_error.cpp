// The fatal error report, and the line that explains a failed file operation.
#include "platform/fatal_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string fatalErrorText(int code) {
  // The location names no real address here; it is always the same.
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at 0000:0000.", code);
  return text;
}

namespace {

const char* chosenName = nullptr;
void (*chosenNote)(int code) = nullptr;

// The report on the console, then the explanation (if any) on stderr, then
// the end with the code as status.
[[noreturn]] void reportAndExit(int code, const std::string* explanation) {
  std::fputs(fatalErrorText(code).c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  if (explanation != nullptr) {
    std::fputs(explanation->c_str(), stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
  } else if (chosenNote != nullptr) {
    chosenNote(code);
    std::fflush(stderr);
  }
  std::exit(code);
}

}  // namespace

void fatalError(int code) { reportAndExit(code, nullptr); }

void setFatalErrorNote(void (*note)(int code)) { chosenNote = note; }

int fileErrorCode(int errnoValue) {
  switch (errnoValue) {
    case 0: return kErrorDiskWrite;  // a short write without a reason
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrorAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kErrorDiskWrite;
    default: return errnoValue;
  }
}

void setProgramName(const char* name) { chosenName = name; }

const char* programName() {
  // glibc keeps the last part of argv[0] for exactly this use.
  if (chosenName != nullptr) return chosenName;
  return program_invocation_short_name[0] != '\0' ? program_invocation_short_name : "smo";
}

std::string fileFailureText(int errnoValue, const char* operation, const char* fileName) {
  const int reason = errnoValue != 0 ? errnoValue : ENOSPC;
  std::string text = programName();
  text += ": cannot ";
  text += operation;
  text += ' ';
  text += fileName;
  text += ": ";
  text += std::strerror(reason);
  return text;
}

void fatalFileError(int errnoValue, const char* operation, const char* fileName) {
  const std::string explanation = fileFailureText(errnoValue, operation, fileName);
  reportAndExit(fileErrorCode(errnoValue), &explanation);
}
