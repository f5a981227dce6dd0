// A text turned into the keys a terminal sends when it is pasted: line breaks (LF, CRLF or CR) as
// Enter, tabs as spaces, other control characters left out, everything else through the key
// decoder (its typographic table; a character without a CP866 key gives no key). Each key knows
// the line and column of the character it came from, counted in characters from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/charset.h"
#include "console/keys.h"

namespace sc {

struct TextKey {
  unsigned char byte = 0;
  std::uint32_t line = 1;
  std::uint32_t column = 1;
};

class TextKeys {
 public:
  // text is in charset's bytes and must outlive this; its first character stands at (line,
  // column).
  TextKeys(std::string_view text, const Charset& charset, std::uint32_t line = 1,
           std::uint32_t column = 1);

  // The next key, or nullopt once the text has ended.
  std::optional<TextKey> next();

  // Passes over the characters before byte offset to (none of them decoded), for the place of
  // the character there; to must be where a character begins.
  void skip(std::size_t to);
  std::uint32_t line() const { return line_; }
  std::uint32_t column() const { return column_; }

 private:
  // Hands the next character to the decoder; false at the end of the text.
  bool feed_one();
  // The bytes of the character at at_, a line break as one, and whether it is one.
  std::size_t length(bool& line_break) const;
  // The key the decoder would give at once for the n bytes at at_ when nothing is pending in it:
  // printable ASCII, or a Cyrillic letter in UTF-8; -1 for any other character.
  int direct_key(std::size_t n) const;

  std::string_view text_;
  std::size_t at_ = 0;
  bool utf8_;
  KeyDecoder decoder_;
  bool finished_ = false;
  // here_.byte is a key taken without the decoder, not yet handed out.
  bool quick_ = false;
  // Bytes went to the decoder since it last had nothing pending; while it may hold some,
  // characters go through it.
  bool fed_ = false;
  bool settled_ = true;
  // Where the character being decoded stands, and the next one.
  TextKey here_;
  std::uint32_t line_ = 1;
  std::uint32_t column_ = 1;
};

}  // namespace sc
