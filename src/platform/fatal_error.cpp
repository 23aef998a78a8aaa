// The fatal error report.
#include "platform/fatal_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

std::string fatalErrorText(int code) {
  // The location names no real address here; it is always the same.
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at 0000:0000.", code);
  return text;
}

void fatalError(int code) {
  std::fputs(fatalErrorText(code).c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  std::exit(code);
}

int fileErrorCode(int errnoValue) {
  switch (errnoValue) {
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
