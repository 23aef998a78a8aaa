// The folder a batch command writes into.
#pragma once

#include <string>

// Makes `folder` when missing (its parent must exist) and enters it; each of
// `names` the run would replace or append to must be missing or a writable
// regular file. On failure `problem` holds one line naming the folder and
// the file.
bool enterOutFolder(const std::string& folder, const char* const* names, int nameCount, std::string& problem);
