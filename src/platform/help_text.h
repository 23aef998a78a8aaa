// A program's --help laid out in 80 columns so that a terminal shows it
// whole and help2man reads it: paragraphs wrapped at word boundaries,
// options in groups under a heading, each option's help beside it with its
// continuation lines at the same column (help2man joins them into one
// paragraph of the manual page), and examples as "  $ command" lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t kHelpWidth = 80;

// One row of a group: the option with the form of its value, and its help.
struct HelpRow {
  std::string left;  // "--from R"
  std::string help;  // one paragraph, wrapped when laid out
};

// `text` wrapped to kHelpWidth, every line after `indent` spaces; a word
// longer than a line stands alone.
void appendWrapped(std::string& help, std::string_view text, std::size_t indent = 0);
// A heading ("The sweep:") and its rows, each help starting at `column`
// (on the next line when the left part reaches it), then a blank line.
void appendOptionGroup(std::string& help, std::string_view heading, const std::vector<HelpRow>& rows,
                       std::size_t column);
// One example: what it does, wrapped, then the command as "  $ command".
void appendExample(std::string& help, std::string_view what, std::string_view command);
