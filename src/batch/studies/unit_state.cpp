// The state of a unit's folder, read from the files in it, and its lock.
#include "batch/studies/unit_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "batch/export/csv.h"
#include "batch/export/json.h"
#include "batch/options.h"
#include "batch/export/png.h"
#include "batch/studies/unit_options.h"
#include "batch/variant_sweep.h"

namespace {

// True only for a regular file or a symbolic link that leads to one; a missing path, a directory
// or a failed stat all answer false.
bool isFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A small file's text; empty when it cannot be read.
std::string fileText(const std::string& path) {
  // An unreadable file and an empty one both come back as "", so unitState takes either as no
  // run.json at all.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

std::string firstLine(std::string text) {
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.erase(end);
  return text;
}

// Whether run.json names the parameters of `expected`; if not, `detail`
// says the first that differs. A variant's is compared by the model the
// file describes, not by where the file is.
bool sameParameters(const std::string& runJson, const BatchOptions& expected, std::string& detail) {
  // The ordered type keeps the keys in the order they were added, which decides which difference
  // is reported first.
  nlohmann::ordered_json wanted;
  if (expected.modelFile.empty()) {
    addRunParameters(expected, wanted);
  } else {
    addVariantRunParameters(expected, expected.textbook.seed, wanted);
    // The "variant" key stays, so the comparison still covers the whole model after the path is
    // dropped.
    wanted.erase("modelFile");
  }
  // With exceptions turned off, broken text gives a discarded value instead of a throw, and the
  // folder is then reported as foreign.
  const nlohmann::json found = nlohmann::json::parse(runJson, nullptr, false);
  if (found.is_discarded() || !found.is_object()) {
    detail = "its run.json is not a record of a sweep";
    return false;
  }
  if (found.value("command", "") != "sweep") {
    detail = "its run.json is the record of " + found.value("command", std::string("something else"));
    return false;
  }
  // Only the wanted keys are looked up, so what a run adds of its own, such as its start time and
  // realizations, never counts as a difference.
  for (const auto& [key, value] : wanted.items()) {
    const auto at = found.find(key);
    if (at == found.end()) {
      detail = "its run.json has no " + key;
      return false;
    }
    // Converted to the plain JSON type of the found record, whose objects are sorted by key, so
    // the order of keys inside a nested object does not matter.
    if (nlohmann::json(value) != *at) {
      detail = "its run.json has " + key + " " + at->dump() + " where the unit has " + value.dump();
      return false;
    }
  }
  return true;
}

}  // namespace

const char* unitStateName(UnitState state) {
  switch (state) {
    case UnitState::done: return "done";
    case UnitState::pending: return "pending";
    case UnitState::failed: return "failed";
    case UnitState::foreign: return "foreign";
    case UnitState::running: return "running";
  }
  return "pending";
}

// The order of the checks decides the answer: a run.json of other parameters wins over everything,
// complete results win over a held lock, and a held lock wins over a "failed" file left by an
// earlier run. A matching run.json without the other results falls through to the later checks.
UnitState unitState(const std::string& folder, const BatchOptions& expected, bool lookAtLock, std::string& detail) {
  detail.clear();
  const std::string json = fileText(folder + "/" + kJsonName);
  if (!json.empty()) {
    if (!sameParameters(json, expected, detail)) return UnitState::foreign;
    // A variant's sweep writes no charts: its run.json comes last.
    if (isFile(folder + "/" + kCsvName) && (!expected.modelFile.empty() || isFile(folder + "/" + kChartNames[6]))) {
      return UnitState::done;
    }
  }
  if (lookAtLock) {
    // Opened without O_CREAT, so looking at a unit never makes a lock file; a file that cannot be
    // opened counts as not held. O_NONBLOCK keeps the open from waiting if the path is a FIFO.
    const int fd = ::open((folder + "/" + kUnitLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
      // A shared lock is refused with EWOULDBLOCK while another open file holds the exclusive one.
      // If it is granted, the close below gives it back at once.
      const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      ::close(fd);
      if (held) {
        detail = firstLine(fileText(folder + "/" + kUnitLockName));
        return UnitState::running;
      }
    }
  }
  if (isFile(folder + "/" + kUnitFailedName)) {
    detail = firstLine(fileText(folder + "/" + kUnitFailedName));
    return UnitState::failed;
  }
  return UnitState::pending;
}

// The lock belongs to the open file, not to the file's presence: the kernel drops it when the
// descriptor closes or the process dies, so a leftover .lock blocks nobody. O_CLOEXEC keeps a
// program started by exec from inheriting it.
int lockUnit(const std::string& folder, std::string& holder) {
  const std::string path = folder + "/" + kUnitLockName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    holder = path + ": " + std::strerror(errno);
    return -2;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    holder = path + " is not a regular file";
    ::close(fd);
    return -2;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved first, because reading the holder's text and closing the file can change errno.
    const int error = errno;
    holder = error == EWOULDBLOCK ? firstLine(fileText(path)) : path + ": " + std::strerror(error);
    ::close(fd);
    return error == EWOULDBLOCK ? -1 : -2;
  }
  // The zeroed array and the length one short of its size keep the name terminated even when it is
  // cut.
  char host[256] = "";
  ::gethostname(host, sizeof host - 1);
  const std::string who = "process " + std::to_string(::getpid()) + " on " + host + "\n";
  // The text is replaced only once the lock is held, so a process that loses the race never wipes
  // the holder's name.
  if (::ftruncate(fd, 0) == 0) {
    const ssize_t written = ::pwrite(fd, who.data(), who.size(), 0);
    (void)written;  // who holds it is for messages only
  }
  return fd;
}

// Pass the same `look` again for the next unit: unitAt then decodes the scenario only when it
// changes. If no options can be made for the unit, it is failed without its folder being read.
void lookAtUnit(const Study& study, std::int64_t number, bool lookAtLock, UnitLook& look) {
  unitAt(study, number, look.scenario, look.unit);
  if (!unitOptions(look.scenario, look.unit, look.unit.folder, look.options, look.detail)) {
    look.state = UnitState::failed;
    return;
  }
  look.state = unitState(look.unit.folder, look.options, lookAtLock, look.detail);
}
