// Helpers shared by the analysis tests: CP866 text from UTF-8 literals and the checker's buffers.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "analysis/text.h"
#include "analysis/token_file.h"
#include "tests/support.h"

namespace sc::test {

// CP866 bytes of a UTF-8 string holding ASCII and Russian letters.
inline std::string cp866(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80 || i + 1 == utf8.size()) {
      out += static_cast<char>(c);
      continue;
    }
    unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    unsigned b = 0;
    if (cp >= 0x410 && cp <= 0x42F)
      b = 0x80 + (cp - 0x410);  // А-Я
    else if (cp >= 0x430 && cp <= 0x43F)
      b = 0xA0 + (cp - 0x430);  // а-п
    else if (cp >= 0x440 && cp <= 0x44F)
      b = 0xE0 + (cp - 0x440);  // р-я
    else if (cp == 0x401)
      b = 0xF0;  // Ё
    else if (cp == 0x451)
      b = 0xF1;  // ё
    out += static_cast<char>(b);
  }
  return out;
}

// A word as the checker hands it over: its letters, a line feed, zeros.
inline Text word_buffer(std::string_view letters) {
  Text t{};
  std::size_t n = 0;
  for (; n < letters.size() && n < kTextSize; ++n)
    t[n] = static_cast<unsigned char>(letters[n]);
  if (n < kTextSize) t[n] = '\n';
  return t;
}

// A typed text as velmo hands it over: its bytes (at most 30), then the terminator.
inline Text text(std::string_view bytes, unsigned char end) {
  Text t{};
  std::size_t n = 0;
  for (; n < bytes.size() && n < t.size(); ++n)
    t[n] = static_cast<unsigned char>(bytes[n]);
  if (n < t.size()) t[n] = end;
  return t;
}

// The bytes of a buffer up to its trailing zeros.
inline std::string bytes_of(const Text& t) {
  std::size_t n = kTextSize;
  while (n > 0 && t[n - 1] == 0)
    --n;
  return std::string(reinterpret_cast<const char*>(t.data()), n);
}

}  // namespace sc::test
