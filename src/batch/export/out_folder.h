// The folder a batch command writes into.
#pragma once

#include <string>

// Makes `folder` when missing, with its missing parents; false with the
// system's reason in `problem` (one line naming the folder).
bool makeOutFolder(const std::string& folder, std::string& problem);

// Makes `folder` when missing (with its parents) and enters it; each of
// `names` the run would replace or append to must be missing or a writable
// regular file. On failure `problem` holds one line naming the folder and
// the file.
bool enterOutFolder(const std::string& folder, const char* const* names, int nameCount, std::string& problem);
