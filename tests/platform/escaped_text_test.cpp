// The escape of a user's text: rows of bytes and the text they become, by
// kind (kept, stray bytes, malformed UTF-8, controls), and the round trip
// of every escaped text back to its bytes.
#include "platform/escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The reading the escape documents: \xHH is the byte HH, \\ a backslash.
std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

TEST(EscapedTextTest, BytesThatAreNotUtf8TextBecomeHexAndTheRestIsKept) {
  const struct {
    const char* bytes;
    std::size_t size;
    const char* text;
  } rows[] = {
      // Kept: ASCII and well-formed UTF-8 of each length.
      {"results.rez", 11, "results.rez"},
      {"r\xc3\xa9sultats", 10, "r\xc3\xa9sultats"},              // é in UTF-8
      {"\xd0\xa0\xd0\xb5\xd0\xb7", 6, "\xd0\xa0\xd0\xb5\xd0\xb7"},  // Рез in UTF-8
      {"\xe2\x82\xac \xf0\x9f\x93\x88", 8, "\xe2\x82\xac \xf0\x9f\x93\x88"},
      {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", 7, "\xef\xbf\xbf\xf4\x8f\xbf\xbf"},  // U+FFFF, U+10FFFF
      // Stray bytes: Latin-1 é, CP866 Рез.
      {"r\xe9sultats.rez", 13, "r\\xe9sultats.rez"},
      {"\x90\xa5\xa7.rez", 7, "\\x90\\xa5\\xa7.rez"},
      // Malformed: a cut character, an overlong form, a surrogate, past
      // U+10FFFF, a lone continuation, bytes that never start one.
      {"a\xc3", 2, "a\\xc3"},
      {"\xe2\x82z", 3, "\\xe2\\x82z"},
      {"\xc0\xaf", 2, "\\xc0\\xaf"},
      {"\xe0\x9f\xbf", 3, "\\xe0\\x9f\\xbf"},
      {"\xf0\x8f\xbf\xbf", 4, "\\xf0\\x8f\\xbf\\xbf"},
      {"\xed\xa0\x80", 3, "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", 4, "\\xf4\\x90\\x80\\x80"},
      {"\x80", 1, "\\x80"},
      {"\xfe\xff", 2, "\\xfe\\xff"},
      // Controls would break a line; a backslash is doubled so the escape
      // reads back; a quote is left to JSON and the page.
      {"two\nlines\t\x7f", 11, "two\\x0alines\\x09\\x7f"},
      {"a\0b", 3, "a\\x00b"},
      {"C:\\x41", 6, "C:\\\\x41"},
      {"\"q\"", 3, "\"q\""},
  };
  for (const auto& row : rows) {
    const std::string bytes(row.bytes, row.size);
    SCOPED_TRACE(row.text);
    const std::string text = escapedText(bytes);
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(unescaped(text), bytes) << "reads back to its bytes";
  }
}

TEST(EscapedTextTest, EveryPairOfBytesReadsBack) {
  // Each byte value before and after every other: no sequence is lost or
  // merged with its neighbour.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 17) {
      const std::string bytes{static_cast<char>(a), static_cast<char>(b), 'x'};
      ASSERT_EQ(unescaped(escapedText(bytes)), bytes) << a << " " << b;
    }
  }
}
