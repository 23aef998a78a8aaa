// The folder a batch command writes into.
#pragma once

#include <string>

// Makes `folder` when missing (its parent must exist) and enters it; an
// existing file among `names` that the run would replace or append to must
// be writable. On failure `problem` holds one line naming the folder.
bool enterOutFolder(const std::string& folder, const char* const* names, int nameCount, std::string& problem);
