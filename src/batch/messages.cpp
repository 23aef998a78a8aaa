// The shared wording of smo-batch's messages.
#include "batch/messages.h"

#include <cstdio>

#include "platform/escaped_text.h"

std::string problemLine(std::string_view what) { return std::string(kBatchName) + ": " + std::string(what); }

// The text is escaped before the quotes are put round it, so the outer quotes stay plain.
std::string inQuotes(std::string_view text) { return "\"" + escapedText(text) + "\""; }

std::string nameText(std::string_view name) { return escapedText(name); }

// Only a count of exactly 1 takes the singular; 0 takes the plural, as in "0 realizations".
std::string counted(long long count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

int endCommand(int status, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}
