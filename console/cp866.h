// CP866, the program's inner code page, against the terminal's UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sc {

// The DOS glyph of a CP866 byte as a Unicode code point: ASCII as itself, 0x01-0x1F and 0x7F as
// the DOS symbols (☺ ☻ ♥ ... ▼, ⌂), the upper half as CP866's letters and box drawing, 0x00 as a
// blank.
char32_t cp866_glyph(unsigned char byte);
// The CP866 byte of a code point from 0x20-0x7E or CP866's upper half; -1 for any other.
int cp866_byte(char32_t code_point);
// One UTF-8 character at the start of bytes (not empty), or the maximal invalid part of one:
// a byte that cannot start a character, or a start and the continuation bytes that fit it
// before the byte that does not (overlong forms, surrogates and code points past U+10FFFF never
// fit). Invalid parts are no character, and decoding goes on at the byte after them.
struct Utf8Char {
  std::size_t length = 0;  // 0: bytes end inside a character that more bytes may complete
  char32_t code_point = 0;
  bool valid = false;
};
// With at_end no byte follows, so a truncated character is an invalid part of its own length.
Utf8Char decode_utf8(std::span<const unsigned char> bytes, bool at_end);
// Appends the UTF-8 encoding of a code point (at most 4 bytes).
void append_utf8(std::string& out, char32_t code_point);
// Whole texts, for tests and tools. Bytes below 0x80 are plain ASCII text (line ends and other
// controls kept as they are, not drawn as symbols); characters with no CP866 byte and invalid
// UTF-8 are dropped.
std::string cp866_from_utf8(std::string_view utf8);
std::string utf8_from_cp866(std::string_view cp866);

}  // namespace sc
