// The bytes that give a token file its shape, for the token reader and for the dictionary scan,
// which searches the reader's buffer without forming tokens and must agree with it byte for byte.
//
// Every 13 is dropped before tokens are formed, so a lone 13 between two runs joins them; a 26
// ends the readable content; white space is exactly 9 to 13 and 32 (bytes from 128 never are);
// a zero byte ends the token it is in and begins the next one.
#pragma once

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

}  // namespace sc
