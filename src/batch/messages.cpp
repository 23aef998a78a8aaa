// The shared wording of smo-batch's messages.
#include "batch/messages.h"

std::string problemLine(std::string_view what) { return std::string(kBatchName) + ": " + std::string(what); }

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }
