// The shared wording of smo-batch's messages.
#include "batch/messages.h"

#include <cstdio>

std::string problemLine(std::string_view what) { return std::string(kBatchName) + ": " + std::string(what); }

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

int endCommand(int status, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}
