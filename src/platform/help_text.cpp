// The --help layout: words wrapped to 80 columns, option rows and examples.
#include "platform/help_text.h"

namespace {

// The words of `text`, split at spaces and line ends.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// The words from `text` after `first` (the text already on the line, of
// `used` columns), then lines of `indent` spaces and more words.
void appendWords(std::string& help, std::string_view text, std::size_t used, std::size_t indent) {
  std::size_t column = used;
  bool lineEmpty = true;
  for (const std::string_view word : wordsOf(text)) {
    if (!lineEmpty && column + 1 + word.size() > kHelpWidth) {
      help += '\n';
      help.append(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      help += ' ';
      ++column;
    }
    help += word;
    column += word.size();
    lineEmpty = false;
  }
  help += '\n';
}

}  // namespace

void appendWrapped(std::string& help, std::string_view text, std::size_t indent) {
  help.append(indent, ' ');
  appendWords(help, text, indent, indent);
}

void appendOptionGroup(std::string& help, std::string_view heading, const std::vector<HelpRow>& rows,
                       std::size_t column) {
  help += heading;
  help += '\n';
  for (const HelpRow& row : rows) {
    help += "  ";
    help += row.left;
    std::size_t used = 2 + row.left.size();
    if (used + 2 > column) {
      help += '\n';
      used = 0;
    }
    help.append(column - used, ' ');
    appendWords(help, row.help, column, column);
  }
  help += '\n';
}

void appendExample(std::string& help, std::string_view what, std::string_view command) {
  appendWrapped(help, what);
  help += "  $ ";
  help += command;
  help += '\n';
}
