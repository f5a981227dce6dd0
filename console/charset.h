// The terminal's character set, as the locale names it: UTF-8, or a single-byte Cyrillic set
// whose bytes are reached through tables made once with iconv.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/keys.h"

namespace sc {

class Charset {
 public:
  // UTF-8.
  Charset();
  // The set of a codeset name as nl_langinfo(CODESET) gives it: KOI8-R, KOI8-U, CP1251,
  // ISO-8859-5 and CP866 (in any of their usual spellings) by their own bytes, any other as
  // UTF-8, as is a set iconv cannot convert.
  static Charset named(std::string_view codeset);
  // The set of the locale's LC_CTYPE in the environment; the process's own locale is left as it
  // was, so no other part of the program sees a changed character classification.
  static Charset from_locale();

  // The single-byte set's iconv name, empty for UTF-8.
  const std::string& name() const { return name_; }
  bool single_byte() const { return !name_.empty(); }
  // Appends the terminal's bytes for the DOS glyph of a CP866 byte; a glyph a single-byte set
  // lacks is drawn as '?'.
  void append_glyph(std::string& out, unsigned char cp866) const;
  // Text in this set as CP866, for the screen; a character CP866 lacks becomes '?'.
  std::string to_cp866(std::string_view text) const;
  // The characters of a single-byte set's bytes 0x80-0xFF, for the key decoder.
  const UpperHalf& upper_half() const { return upper_; }

 private:
  struct Glyph {
    std::array<char, 4> bytes{};
    unsigned char length = 0;
  };

  std::string name_;
  std::array<Glyph, 256> glyphs_{};
  UpperHalf upper_{};
};

}  // namespace sc
