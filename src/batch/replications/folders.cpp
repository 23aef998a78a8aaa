// The --out folder of replications and the replications' own folders.
#include "batch/replications/folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "batch/export/csv.h"
#include "batch/export/json.h"
#include "batch/export/png.h"
#include "batch/messages.h"
#include "batch/replications/seeds.h"
#include "batch/replications/summary.h"
#include "batch/report/report_files.h"
#include "platform/replace_file.h"

namespace {

// What a replication's sweep writes into its folder, and what is removed
// from a folder the new run owns before it starts (fileout.dat is appended
// to across runs and stays).
constexpr const char* kReplicationFiles[] = {"laststat.rez", "fileout.dat",    kCsvName,       kJsonName,
                                             kChartNames[1], kChartNames[2],   kChartNames[3], kChartNames[4],
                                             kChartNames[5], kChartNames[6],   kProgressLogName};

bool isReplicationFile(const char* name) {
  for (const char* file : kReplicationFiles) {
    if (std::strcmp(name, file) == 0 || isTemporaryName(name, file)) return true;
  }
  return false;
}

bool isTemporaryOfReplication(const char* name) {
  for (const char* file : kReplicationFiles) {
    if (isTemporaryName(name, file)) return true;
  }
  return false;
}

// The entries of `folder` but . and ..; false when it cannot be read.
bool entriesOf(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

// A name of the form rep-DIGITS.
bool looksLikeReplicationFolder(const std::string& name) {
  if (name.size() < 5 || name.compare(0, 4, "rep-") != 0) return false;
  return std::all_of(name.begin() + 4, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ownedByRun(const std::string& name, int count) {
  const long number = std::strtol(name.c_str() + 4, nullptr, 10);
  return number >= 1 && number <= count && name == replicationFolder(static_cast<int>(number), count);
}

}  // namespace

bool holdRunFolder(const std::string& outDir, FolderLock& lock, std::string& problem) {
  pid_t holder = 0;
  int error = 0;
  switch (lockFolder(".", lock, holder, error)) {
    case FolderLockResult::taken:
      return true;
    case FolderLockResult::held:
      problem = problemLine("--out " + inQuotes(outDir) + " is being written by another replicated run" +
                            (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string()) +
                            "; two runs in one folder would mix their replications, so wait for it to end or "
                            "give another --out");
      return false;
    case FolderLockResult::failed:
      problem = problemLine("--out " + inQuotes(outDir) + " cannot be locked: " + std::strerror(error));
      return false;
  }
  return false;
}

bool clearEarlierRun(const std::string& outDir, int count, std::string& problem) {
  std::vector<std::string> names;
  if (!entriesOf(".", names)) {
    problem = problemLine("--out " + inQuotes(outDir) + " cannot be read: " + std::strerror(errno));
    return false;
  }
  // First every folder the run does not own is looked into, so that a
  // refusal removes nothing.
  std::vector<std::string> stale;
  for (const std::string& name : names) {
    if (!looksLikeReplicationFolder(name) || !isFolder(name) || ownedByRun(name, count)) continue;
    std::vector<std::string> inside;
    if (!entriesOf(name, inside)) {
      problem = problemLine("--out " + inQuotes(outDir) + ": " + name + " of an earlier run cannot be read: " +
                            std::strerror(errno));
      return false;
    }
    for (const std::string& file : inside) {
      if (!isReplicationFile(file.c_str()) || isFolder(name + "/" + file)) {
        problem = problemLine("--out " + inQuotes(outDir) + ": " + name +
                              ", a replication of an earlier run that this run would remove, holds " +
                              inQuotes(file) + ", which is not a replication's; move it, or give another --out");
        return false;
      }
    }
    stale.push_back(name);
  }
  for (const char* file : {kSummaryCsvName, kJsonName}) ::unlink(file);
  for (const char* file : kReportNames) ::unlink(file);
  for (const std::string& name : stale) {
    std::vector<std::string> inside;
    entriesOf(name, inside);
    for (const std::string& file : inside) ::unlink((name + "/" + file).c_str());
    ::rmdir(name.c_str());
  }
  // The folders it owns keep only what the new replication appends to.
  for (const std::string& name : names) {
    if (!looksLikeReplicationFolder(name) || !isFolder(name) || !ownedByRun(name, count)) continue;
    std::vector<std::string> inside;
    entriesOf(name, inside);
    for (const std::string& file : inside) {
      // Only regular files: a FIFO or a link of such a name is left for the
      // replication to refuse, and said why.
      struct stat info {};
      const std::string path = name + "/" + file;
      if (file != "fileout.dat" && isReplicationFile(file.c_str()) && ::lstat(path.c_str(), &info) == 0 &&
          S_ISREG(info.st_mode)) {
        ::unlink(path.c_str());
      }
    }
  }
  return true;
}

void removeLeftTemporaryFiles(const std::string& folder) {
  std::vector<std::string> inside;
  if (!entriesOf(folder, inside)) return;
  for (const std::string& file : inside) {
    if (isTemporaryOfReplication(file.c_str())) ::unlink((folder + "/" + file).c_str());
  }
}
