// Generates src/platform/font8x8.cpp, the display's 8×8 glyph table, from an
// 8×8 PSF1 console font with a Unicode table (Debian's FullCyrSlav-VGA8 from
// the package console-setup-linux). Each CP866 code is turned into Unicode
// through glibc iconv's CP866 table and drawn with the font's glyph for that
// character. Codes 1..31 and 127, which CP866 leaves as control characters,
// show the graphic characters of the PC character set instead (☺ ☻ ♥ … ⌂).
// A character the font lacks is drawn with a look-alike; a code that would
// stay empty (other than 0, 32 and 255, blank by nature) stops the generator.
//
// Usage: font_gen [font.psf[.gz]] [output.cpp]
//   defaults: /usr/share/consolefonts/FullCyrSlav-VGA8.psf.gz and
//   src/platform/font8x8.cpp (relative to the current directory).
// A gzip-compressed font is read through `gzip -dc`.

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kDefaultFont = "/usr/share/consolefonts/FullCyrSlav-VGA8.psf.gz";
constexpr const char* kDefaultOutput = "src/platform/font8x8.cpp";
constexpr const char* kDebianFontDir = "/usr/share/consolefonts/";

using Glyph = std::array<std::uint8_t, 8>;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "font_gen: %s\n", message.c_str());
  std::exit(1);
}

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::vector<std::uint8_t> readAll(std::FILE* file) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  return bytes;
}

// The font file's bytes, decompressed when the file is gzip-compressed.
std::vector<std::uint8_t> readFontFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) fail("cannot open " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes = readAll(file);
  std::fclose(file);
  if (bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b) {
    const std::string command = "gzip -dc " + shellQuoted(path);
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) fail("cannot run " + command);
    bytes = readAll(pipe);
    if (pclose(pipe) != 0) fail(command + " failed");
  }
  return bytes;
}

struct PsfFont {
  std::vector<Glyph> glyphs;
  std::map<char32_t, int> glyphOfChar;  // the first glyph the Unicode table gives a character
};

// Reads a PSF1 font of 8-pixel-high glyphs with its Unicode table.
PsfFont parsePsf1(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  // PSF1 header: magic 0x36 0x04, mode, bytes per glyph (= glyph height).
  if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04) fail(path + " is not a PSF1 font");
  const int mode = bytes[2];
  const int height = bytes[3];
  if (height != 8) fail(path + " has glyphs " + std::to_string(height) + " pixels high, not 8");
  const int count = (mode & 0x01) ? 512 : 256;  // mode bit 0: 512 glyphs
  if (!(mode & 0x02)) fail(path + " has no Unicode table");  // mode bit 1: table present
  const std::size_t glyphBytes = static_cast<std::size_t>(count) * 8;
  if (bytes.size() < 4 + glyphBytes) fail(path + " is cut short");

  PsfFont font;
  font.glyphs.resize(count);
  for (int g = 0; g < count; ++g) std::memcpy(font.glyphs[g].data(), &bytes[4 + g * 8], 8);

  // The table lists, glyph by glyph, 16-bit little-endian characters ending
  // with 0xFFFF; 0xFFFE starts a combining sequence, which is skipped.
  std::size_t at = 4 + glyphBytes;
  int glyph = 0;
  bool inSequence = false;
  while (glyph < count && at + 1 < bytes.size()) {
    const unsigned value = bytes[at] | (bytes[at + 1] << 8);
    at += 2;
    if (value == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (value == 0xFFFE) {
      inSequence = true;
    } else if (!inSequence) {
      font.glyphOfChar.emplace(static_cast<char32_t>(value), glyph);
    }
  }
  return font;
}

// The characters CP866 codes 0..255 stand for, from glibc iconv's CP866 table.
std::array<char32_t, 256> cp866ToUnicode() {
  iconv_t converter = iconv_open("UCS-4LE", "CP866");
  if (converter == reinterpret_cast<iconv_t>(-1)) fail("iconv has no CP866 table");
  std::array<char32_t, 256> table{};
  for (int code = 0; code < 256; ++code) {
    char in = static_cast<char>(code);
    std::uint8_t out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || outLeft != 0)
      fail("iconv cannot convert CP866 code " + std::to_string(code));
    table[code] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
  }
  iconv_close(converter);
  return table;
}

// What codes 1..31 and 127 show: the graphic characters of the PC character
// set in place of the control characters CP866 maps them to.
char32_t pcGraphicCharacter(int code) {
  static constexpr char32_t kLow[32] = {
      0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // NUL ☺ ☻ ♥ ♦ ♣ ♠ •
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // ► ◄ ↕ ‼ ¶ § ▬ ↨
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // ↑ ↓ → ← ∟ ↔ ▲ ▼
  };
  if (code < 32) return kLow[code];
  return 0x2302;  // 127 ⌂
}

// Look-alikes, tried in order, for characters an 8×8 console font may lack.
const std::vector<char32_t>& lookAlikes(char32_t c) {
  static const std::map<char32_t, std::vector<char32_t>> kLookAlikes = {
      {0x25BA, {0x25B6, 0x25B8, U'>'}},          // ► : ▶ ▸ >
      {0x25C4, {0x25C0, 0x25C2, U'<'}},          // ◄ : ◀ ◂ <
      {0x2022, {0x2219, 0x00B7}},                // • : ∙ ·
      {0x2219, {0x2022, 0x00B7}},                // ∙ : • ·
      {0x25D8, {0x2588}},                        // ◘ : █
      {0x25D9, {0x2588}},                        // ◙ : █
      {0x25CB, {0x25EF, U'o'}},                  // ○ : ◯ o
      {0x203C, {U'!'}},                          // ‼ : !
      {0x21A8, {0x2195}},                        // ↨ : ↕
      {0x221F, {0x2514}},                        // ∟ : └
      {0x2302, {0x25B3, 0x25B2}},                // ⌂ : △ ▲
      {0x25AC, {0x2584, 0x2582, 0x25A0}},        // ▬ : ▄ ▂ ■
      {0x25A0, {0x25AA, 0x2588}},                // ■ : ▪ █
      {0x221A, {U'v'}},                          // √ : v
      {0x2116, {U'N'}},                          // № : N
      {0x00A4, {U'o'}},                          // ¤ : o
      {0x00B0, {U'o'}},                          // ° : o
  };
  static const std::vector<char32_t> kNone;
  const auto found = kLookAlikes.find(c);
  return found == kLookAlikes.end() ? kNone : found->second;
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::string hexCode(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

bool isBlank(const Glyph& glyph) {
  for (std::uint8_t row : glyph)
    if (row) return false;
  return true;
}

// The glyph of one CP866 code and how it was found.
struct Entry {
  char32_t shown = 0;  // the character the code stands for on screen
  char32_t drawnAs = 0;  // the font's character whose glyph is used (a look-alike when it differs)
  Glyph glyph{};
};

// Codes that are blank by nature: NUL, the space and the no-break space.
bool blankByNature(int code) { return code == 0 || code == 32 || code == 255; }

std::array<Entry, 256> buildTable(const PsfFont& font) {
  const std::array<char32_t, 256> unicode = cp866ToUnicode();
  std::array<Entry, 256> table;
  std::string missing;
  for (int code = 0; code < 256; ++code) {
    Entry& entry = table[code];
    const char32_t c = unicode[code];
    entry.shown = (c < 0x20 || c == 0x7F) ? pcGraphicCharacter(code) : c;
    if (code == 0) continue;  // NUL: blank
    std::vector<char32_t> candidates{entry.shown};
    for (char32_t alike : lookAlikes(entry.shown)) candidates.push_back(alike);
    for (char32_t candidate : candidates) {
      const auto found = font.glyphOfChar.find(candidate);
      if (found == font.glyphOfChar.end()) continue;
      if (isBlank(font.glyphs[found->second]) && !blankByNature(code)) continue;
      entry.drawnAs = candidate;
      entry.glyph = font.glyphs[found->second];
      break;
    }
    if (entry.drawnAs == 0) missing += " 0x" + hexCode(code, 2) + " U+" + hexCode(entry.shown, 4);
  }
  if (!missing.empty()) fail("the font has no glyph or look-alike for CP866 codes" + missing);
  for (int code = 0; code < 256; ++code)
    if (isBlank(table[code].glyph) != blankByNature(code))
      fail("CP866 code 0x" + hexCode(code, 2) + (blankByNature(code) ? " should be blank" : " came out blank"));
  return table;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The glyph's heading: its code and the character it shows.
std::string glyphHeading(int code, const Entry& entry) {
  std::string heading = "/* 0x" + hexCode(code, 2) + " ";
  if (code == 0) {
    heading += "NUL, blank";
  } else if (code == 255) {
    heading += "no-break space, blank";
  } else {
    heading += "'" + utf8(entry.shown) + "'";
    if (entry.drawnAs != entry.shown) heading += ", drawn as '" + utf8(entry.drawnAs) + "' U+" + hexCode(entry.drawnAs, 4);
  }
  return heading + " */";
}

std::string rowText(std::uint8_t row) {
  std::string bits = "0b";
  std::string picture;
  for (int bit = 7; bit >= 0; --bit) {
    const bool on = (row >> bit) & 1;
    bits += on ? '1' : '0';
    picture += on ? '#' : '.';
  }
  return bits + ",  // " + picture;
}

void writeTable(const std::array<Entry, 256>& table, const std::string& fontPath, int fontGlyphs,
                const std::string& outputPath) {
  std::FILE* out = std::fopen(outputPath.c_str(), "w");
  if (!out) fail("cannot write " + outputPath + ": " + std::strerror(errno));
  const bool debianFont = fontPath.rfind(kDebianFontDir, 0) == 0;
  std::fprintf(out,
               "// The display's 8×8 bitmap font: one glyph per CP866 code, row 0 at the top,\n"
               "// bit 7 the leftmost pixel.\n"
               "//\n"
               "// Generated by tools/font_gen.cpp; do not edit by hand. To regenerate:\n"
               "//   ninja -C build font_gen\n"
               "//   build/tools/font_gen %s src/platform/font8x8.cpp\n"
               "//\n"
               "// Source: the console font %s (PSF1, %d glyphs of 8×8 pixels, with a\n"
               "// Unicode table)%s.\n"
               "// Console fonts of that package are in the public domain.\n"
               "//\n"
               "// Mapping: each code 0..255 was converted from CP866 to Unicode with glibc\n"
               "// iconv's CP866 table, and the font's glyph for that character was taken.\n"
               "// Codes 1..31 and 127, which CP866 leaves as control characters, show the\n"
               "// graphic characters of the PC character set (☺ ☻ ♥ … ⌂). Where the font\n"
               "// lacks a character, a look-alike is used and named in the glyph's heading.\n"
               "// Codes 0, 32 and 255 (NUL, space, no-break space) are blank.\n"
               "\n"
               "#include \"platform/font8x8.h\"\n"
               "\n"
               "const std::uint8_t kFont8x8[256][8] = {\n",
               fontPath.c_str(), baseName(fontPath).c_str(), fontGlyphs,
               debianFont ? ", from Debian's package console-setup-linux" : "");
  for (int code = 0; code < 256; ++code) {
    const Entry& entry = table[code];
    std::fprintf(out, "    %s\n    {\n", glyphHeading(code, entry).c_str());
    for (std::uint8_t row : entry.glyph) std::fprintf(out, "        %s\n", rowText(row).c_str());
    std::fprintf(out, "    },\n");
  }
  std::fprintf(out, "};\n");
  if (std::fclose(out) != 0) fail("cannot finish writing " + outputPath);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: font_gen [font.psf[.gz]] [output.cpp]\n");
    return 2;
  }
  const std::string fontPath = argc > 1 ? argv[1] : kDefaultFont;
  const std::string outputPath = argc > 2 ? argv[2] : kDefaultOutput;
  const PsfFont font = parsePsf1(readFontFile(fontPath), fontPath);
  const std::array<Entry, 256> table = buildTable(font);
  writeTable(table, fontPath, static_cast<int>(font.glyphs.size()), outputPath);
  int lookAlikeCount = 0;
  for (const Entry& entry : table)
    if (entry.drawnAs != 0 && entry.drawnAs != entry.shown) ++lookAlikeCount;
  std::printf("font_gen: wrote %s (256 glyphs, %d drawn with look-alikes)\n", outputPath.c_str(), lookAlikeCount);
  return 0;
}
