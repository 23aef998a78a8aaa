// The output folder: made, checked and entered before anything is written.
#include "batch/export/out_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "batch/messages.h"

// Brings the process into the folder its outputs go to, and refuses early when that cannot work.
// The path is looked at first, created if nothing is there, and then made the working directory;
// only after that are the output names checked, because relative names resolve against the new
// directory. A failure returns false with its reason in one line, but one found among the names
// leaves the process in the new folder.
bool makeOutFolder(const std::string& folder, std::string& problem) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) return true;
  problem = problemLine("--out " + inQuotes(folder) + ": " + std::strerror(error.value()));
  return false;
}

bool enterOutFolder(const std::string& folder, const char* const* names, int nameCount, std::string& problem) {
  const std::string what = "--out " + inQuotes(folder);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    // Only a missing path leads to creation; another error, such as a parent that is a regular
    // file, is reported as it is.
    if (errno != ENOENT) {
      problem = problemLine(what + ": " + std::strerror(errno));
      return false;
    }
    if (!makeOutFolder(folder, problem)) return false;
  } else if (!S_ISDIR(info.st_mode)) {
    problem = problemLine(what + " is not a folder");
    // Creating or renaming files in a folder takes both write and search permission on it.
    return false;
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    problem = problemLine(what + " cannot be written: " + std::strerror(errno));
    return false;
  }
  if (::chdir(folder.c_str()) != 0) {
    problem = problemLine(what + ": " + std::strerror(errno));
    return false;
  }
  // Every output is looked at before the first realization, so that a name
  // taken by a folder or a device ends nothing but this check.
  for (int i = 0; i < nameCount; ++i) {
    struct stat file {};
    // stat follows symbolic links, so a link is judged by its target, and one whose target is
    // missing passes as a missing file.
    if (::stat(names[i], &file) != 0) {
      if (errno == ENOENT) continue;  // made by the run
      problem = problemLine(what + ": " + names[i] + ": " + std::strerror(errno));
      return false;
    }
    if (S_ISDIR(file.st_mode)) {
      problem = problemLine(what + ": " + names[i] + " is a folder, so the file cannot be written");
      return false;
    }
    if (!S_ISREG(file.st_mode)) {
      problem = problemLine(what + ": " + names[i] + " is not a regular file, so it cannot be written");
      return false;
    }
    if (::access(names[i], W_OK) != 0) {
      problem = problemLine(what + ": " + names[i] + " cannot be written: " + std::strerror(errno));
      return false;
    }
  }
  return true;
}
