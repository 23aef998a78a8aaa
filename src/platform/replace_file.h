// Replacing a file whole or not at all, the one way every file of the
// program and of smo-batch is written: the new content goes into a new
// temporary file beside it, written in one piece or streamed in several,
// which is renamed over the old one only once it is complete and on the
// disk, and the folder is flushed so that the rename lasts too. A reader or
// a kill never sees a cut file.
#pragma once

#include <cstddef>
#include <string>

// What failed: the errno value (0 for a write that came up short without a
// reason, which means a full disk) and the operation, worded to follow
// "cannot " and precede the file name ("write", "replace").
struct FileFault {
  int error;
  const char* operation;
};

// A replacement under way.
struct FileReplacement {
  std::string path;       // the file it replaces
  std::string temporary;  // where its bytes go until then
  int fd = -1;            // the temporary file, open until finished; -1: none
  int slot = -1;          // its entry among the temporary files a signal removes; -1: none
};

// Creates the temporary file of `path`, new, under a name of its own in the
// same folder ("<path>.XXXXXX"), exclusively: a name that exists, a link
// included, is never opened, so parallel writers never share one and a
// planted link never redirects the write. Its mode is that of a newly made
// file (0666 less the umask).
bool beginReplacement(const char* path, FileReplacement& file, FileFault& fault);
// Appends `size` bytes to the temporary file.
bool writeReplacement(FileReplacement& file, const void* data, std::size_t size, FileFault& fault);
// Flushes the temporary file to the disk, renames it over `file.path` (a
// link of that name is replaced, not followed) and flushes the folder.
bool finishReplacement(FileReplacement& file, FileFault& fault);
// Removes the temporary file, if any is left; the file at `file.path` stays
// as it was.
void abandonReplacement(FileReplacement& file);
// Each step above returns false with `fault` filled when it failed; the
// temporary file is then gone and `path` is as it was.

// Makes `size` bytes the whole content of the file at `path`: begin, write
// and finish in one call.
bool replaceFile(const char* path, const void* data, std::size_t size, FileFault& fault);

// Removes the temporary files of the replacements under way, if there are
// any. Safe to call from a signal handler.
void removePendingTemporaryFiles();

// Whether `name` is the name of a temporary file of a replacement of the
// file named `file` (both in one folder): `file`, a point and six letters or
// digits. A process that died while it replaced `file` leaves one behind.
bool isTemporaryName(const char* name, const char* file);
