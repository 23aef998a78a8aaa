// Replacing a file whole or not at all: the new content goes into a new
// temporary file beside it, which is renamed over the old one only once it
// is written and on the disk.
#pragma once

#include <cstddef>

// What failed: the errno value (0 for a write that came up short without a
// reason, which means a full disk) and the operation, worded to follow
// "cannot " and precede the file name ("write", "replace").
struct FileFault {
  int error;
  const char* operation;
};

// Makes `size` bytes the whole content of the file at `path`. The temporary
// file is created new under a name of its own in the same folder
// ("<path>.XXXXXX"), exclusively: a name that exists, a link included, is
// never opened, so parallel savers never share one and a planted link never
// redirects the write. The file at `path` is replaced by a rename (a link of
// that name is replaced, not followed). Returns false with `fault` filled
// when anything failed; the temporary file is then gone and `path` is as it
// was.
bool replaceFile(const char* path, const void* data, std::size_t size, FileFault& fault);

// Removes the temporary file of a replaceFile under way, if there is one.
// Safe to call from a signal handler.
void removePendingTemporaryFile();
