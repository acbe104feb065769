/*
 * Turns a PSF file into 256 glyph bitmaps in code page 437 order. The load method reads the whole
 * file into memory, takes the geometry from a version 1 or 2 header and checks it against the
 * file's size before it uses any glyph. It then maps code points to glyph indexes from the
 * optional Unicode table, and looks up each character code there by way of cp437_to_unicode.
 * Failures to read or parse leave as std::runtime_error.
 */
#include "app/outputs/font.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/cp437.h"

namespace zib::app {

namespace {

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTab = 0x02;
constexpr std::uint8_t kPsf1ModeSeq = 0x04;
constexpr std::uint32_t kPsf1Separator = 0xFFFF;
constexpr std::uint32_t kPsf1StartSeq = 0xFFFE;

constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasUnicodeTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSeq = 0xFE;

// The whole file, through zlib's reader, which passes a file that is not compressed as it is.
std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::unique_ptr<gzFile_s, int (*)(gzFile)> f(gzopen(path.c_str(), "rb"), &gzclose);
  if (!f) throw std::runtime_error("cannot read the font " + path.string());
  std::vector<std::uint8_t> data;
  std::uint8_t buf[16384];
  for (;;) {
    int n = gzread(f.get(), buf, sizeof buf);
    if (n < 0) throw std::runtime_error("cannot read the font " + path.string());
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
    // The limit counts decompressed bytes and is tested after each chunk, so a small compressed
    // file cannot grow without bound in memory.
    if (data.size() > (16u << 20))
      throw std::runtime_error(path.string() + " is too large for a console font");
  }
  return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  // The top byte is widened before its shift, since 80h or more shifted left by 24 does not fit a
  // signed int. The caller makes sure that four bytes exist at this offset.
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// One UTF-8 code point of a PSF2 table; nothing for a malformed one.
bool next_utf8(const std::vector<std::uint8_t>& d, std::size_t& i, char32_t& cp) {
  std::uint8_t b = d[i];
  int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > d.size()) return false;
  // The mask drops the length bits of the lead byte. For E2 98 BA, len is 3 and the mask 0Fh,
  // leaving 2; the next two bytes add six bits each, giving 98h and then 263Ah.
  cp = len == 1 ? b : b & (0xFF >> (len + 1));
  for (int k = 1; k < len; ++k) cp = cp << 6 | (d[i + k] & 0x3F);
  i += len;
  return true;
}

}  // namespace

ConsoleFont ConsoleFont::load(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> d = read_all(path);
  auto bad = [&](const std::string& why) { return std::runtime_error(path.string() + ": " + why); };

  std::size_t glyphs = 0, bytes_per_glyph = 0, header = 0;
  int height = 0, width = 0;
  bool psf2 = false, has_table = false, psf1_seq = false;
  if (d.size() >= 4 && d[0] == kPsf1Magic[0] && d[1] == kPsf1Magic[1]) {
    header = 4;
    glyphs = (d[2] & kPsf1Mode512) ? 512 : 256;
    has_table = d[2] & (kPsf1ModeHasTab | kPsf1ModeSeq);
    psf1_seq = d[2] & kPsf1ModeSeq;
    height = d[3];
    width = 8;
    bytes_per_glyph = d[3];
  } else if (d.size() >= 32 && std::equal(kPsf2Magic, kPsf2Magic + 4, d.begin())) {
    psf2 = true;
    header = le32(d, 8);
    has_table = le32(d, 12) & kPsf2HasUnicodeTable;
    glyphs = le32(d, 16);
    bytes_per_glyph = le32(d, 20);
    height = static_cast<int>(le32(d, 24));
    width = static_cast<int>(le32(d, 28));
  } else {
    throw bad("not a PSF console font");
  }
  if (width != kWidth) throw bad("the glyphs are " + std::to_string(width) + " dots wide, not 8");
  // The header is compared with the file size before the subtraction, which is unsigned and would
  // wrap. At least 256 glyphs are required because a code without a mapping uses its own number as
  // the index.
  if (height < 1 || height > 32 || bytes_per_glyph != static_cast<std::size_t>(height) || glyphs < 256 ||
      glyphs > 65536 || header > d.size() || d.size() - header < glyphs * bytes_per_glyph)
    throw bad("the font's header does not match its size");

  // Unicode code point to glyph index, from the table after the glyphs.
  std::map<char32_t, std::size_t> by_code_point;
  std::size_t i = header + glyphs * bytes_per_glyph;
  // Each pass consumes one glyph's entry up to its separator. A table that ends early leaves the
  // remaining glyphs unmapped.
  for (std::size_t g = 0; has_table && g < glyphs && i < d.size(); ++g) {
    bool in_sequence = false;  // only single code points name a glyph; sequences are skipped
    while (i < d.size()) {
      char32_t cp = 0;
      if (psf2) {
        if (d[i] == kPsf2Separator) {
          ++i;
          break;
        }
        if (d[i] == kPsf2StartSeq) {
          in_sequence = true;
          ++i;
          continue;
        }
        if (!next_utf8(d, i, cp)) throw bad("a malformed Unicode table");
      } else {
        if (i + 2 > d.size()) throw bad("a malformed Unicode table");
        cp = d[i] | d[i + 1] << 8;
        i += 2;
        if (cp == kPsf1Separator) break;
        if (cp == kPsf1StartSeq && psf1_seq) {
          in_sequence = true;
          continue;
        }
      }
      // emplace keeps the first glyph when several claim the same code point.
      if (!in_sequence) by_code_point.emplace(cp, g);
    }
  }

  ConsoleFont f;
  f.height_ = height;
  f.rows_.resize(256 * static_cast<std::size_t>(height));
  for (int c = 0; c < 256; ++c) {
    std::size_t g = static_cast<std::size_t>(c);
    if (auto it = by_code_point.find(cp437_to_unicode(static_cast<std::uint8_t>(c)));
        it != by_code_point.end())
      g = it->second;
    // One byte is one row here, because the width is 8 and bytes_per_glyph equals height. With 16
    // rows, code 41h lands at byte 1040 of rows_.
    std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(header + g * bytes_per_glyph), height,
                f.rows_.begin() + static_cast<std::ptrdiff_t>(c) * height);
  }
  return f;
}

}  // namespace zib::app
