// Text conversion between UTF-8 and CP866 through iconv.
#include "platform/cp866.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Converts with iconv; a character the target lacks, or a malformed input
// sequence, becomes '?' and the conversion goes on after it.
std::string convert(std::string_view input, const char* to, const char* from, bool inputIsUtf8) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
  std::string out;
  out.resize(input.size() * 4 + 4);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: four bytes out per byte in is enough
    // Skip one input character and put '?' in its place.
    std::size_t skip = 1;
    if (inputIsUtf8) {
      while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
    }
    in += skip;
    inLeft -= skip;
    if (outLeft > 0) {
      *dst++ = '?';
      --outLeft;
    }
  }
  iconv_close(cd);
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

}  // namespace

std::string toCp866(std::string_view utf8) { return convert(utf8, "CP866", "UTF-8", true); }

std::string fromCp866(std::string_view cp866) { return convert(cp866, "UTF-8", "CP866", false); }
