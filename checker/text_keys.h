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
  // text is in charset's bytes and must outlive this.
  TextKeys(std::string_view text, const Charset& charset);

  // The next key, or nullopt once the text has ended.
  std::optional<TextKey> next();

 private:
  // Hands the next character to the decoder; false at the end of the text.
  bool feed_one();

  std::string_view text_;
  std::size_t at_ = 0;
  bool utf8_;
  KeyDecoder decoder_;
  bool finished_ = false;
  // Where the character being decoded stands, and the next one.
  TextKey here_;
  std::uint32_t line_ = 1;
  std::uint32_t column_ = 1;
};

}  // namespace sc
