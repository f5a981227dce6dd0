// The bytes that give a token file its shape, for the token reader and for the dictionary scan,
// which searches the reader's buffer without forming tokens and must agree with it byte for byte.
//
// Every 13 is dropped before tokens are formed, so a lone 13 between two runs joins them; a 26
// ends the readable content; white space is exactly 9 to 13 and 32 (bytes from 128 never are);
// a zero byte ends the token it is in and begins the next one.
#pragma once

#include <cstddef>
#include <span>

namespace sc {

inline constexpr unsigned char kTokenEnd = 0;
inline constexpr unsigned char kFirstWhite = 9;
inline constexpr unsigned char kDropped = 13;
inline constexpr unsigned char kLastWhite = 13;
inline constexpr unsigned char kContentEnd = 26;
inline constexpr unsigned char kSpace = 32;

// White space; an int so that the reader's -1 for the end of the content is none.
constexpr bool white(int c) {
  return (c >= kFirstWhite && c <= kLastWhite) || c == kSpace;
}

// White space that the reader keeps: every white byte but the dropped 13.
constexpr bool blank(int c) {
  return white(c) && c != kDropped;
}

// The bytes at which the raw bytes of a buffer and the tokens the reader forms from them can
// differ.
constexpr bool odd_byte(int c) {
  return c == kTokenEnd || c == kDropped || c == kContentEnd;
}

// A 13 the reader drops without joining two runs: next to white space that it keeps. One at
// either end of the buffer counts as joining, since its other side is not known.
constexpr bool drops_alone(std::span<const unsigned char> c, std::size_t i) {
  return i > 0 && i + 1 < c.size() && (blank(c[i - 1]) || blank(c[i + 1]));
}

// A byte at which the raw bytes of c and the reader's tokens differ: a zero byte, a 26, or a 13
// that joins two runs.
constexpr bool unsafe_at(std::span<const unsigned char> c, std::size_t i) {
  return c[i] == kTokenEnd || c[i] == kContentEnd || (c[i] == kDropped && !drops_alone(c, i));
}

// The length of the start of c in which every token stands as the reader forms it, 13 taken as
// white space: up to the first unsafe byte. (In token_file.cpp.)
std::size_t safe_length(std::span<const unsigned char> c);

}  // namespace sc
