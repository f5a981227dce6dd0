// What the fuzz targets share: input taken apart field by field, data files held in memory, and
// plain reference versions of the token rules and of the comparison rule to check the real code
// against.
#pragma once

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/token_file.h"

namespace sc::fuzz {

// Stops the run with a message; libFuzzer saves the input that got here.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// The fuzzer's bytes read front to back; past the end every read gives zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

  bool empty() const { return rest_.empty(); }
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  // Up to n bytes.
  std::string bytes(std::size_t n) {
    n = std::min(n, rest_.size());
    std::string s(reinterpret_cast<const char*>(rest_.data()), n);
    rest_ = rest_.subspan(n);
    return s;
  }
  // A field: a length byte or two (little-endian, limited to max) and that many bytes.
  std::string field(std::size_t max) {
    const std::size_t n = max < 256 ? byte() : u16();
    return bytes(std::min(n, max));
  }
  std::string rest() { return bytes(rest_.size()); }

 private:
  std::span<const std::uint8_t> rest_;
};

// A token file over bytes held in memory, read through a real descriptor like any data file.
inline TokenFile memory_file(std::string_view bytes) {
  const int fd = memfd_create("fuzz", MFD_CLOEXEC);
  if (fd < 0) fail("memfd_create");
  std::string_view left = bytes;
  while (!left.empty()) {
    const ssize_t n = write(fd, left.data(), left.size());
    if (n <= 0) fail("write to memfd");
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  if (lseek(fd, 0, SEEK_SET) != 0) fail("lseek on memfd");
  return TokenFile(fd);
}

// Most bytes split_file takes: its messages must all fit in the socket's buffer.
inline constexpr std::size_t kMaxSplit = 8 * 1024;

// A token file over bytes (at most kMaxSplit) that arrive in reads of 1 to 64 bytes, the lengths
// drawn from seed, so that the reader refills its buffer at every kind of place. Each read of a
// SEQPACKET socket returns one message; the stream cannot be rewound.
inline TokenFile split_file(std::string_view bytes, std::uint32_t seed) {
  if (bytes.size() > kMaxSplit) fail("too many bytes to split");
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) fail("socketpair");
  std::uint32_t state = seed * 2654435761u + 1;
  while (!bytes.empty()) {
    state = state * 1664525u + 1013904223u;
    const std::size_t n = std::min<std::size_t>(1 + (state >> 24) % 64, bytes.size());
    if (write(fds[1], bytes.data(), n) != static_cast<ssize_t>(n)) fail("write to socket");
    bytes.remove_prefix(n);
  }
  close(fds[1]);
  return TokenFile(fds[0]);
}

// The tokens of a data file, straight from the rules: every 13 dropped, content ending at the
// first 26, white space 9-13 and 32; a token is its first non-white byte (a zero byte too) and
// the non-white, non-zero bytes after it.
inline std::vector<std::string> reference_tokens(std::string_view file) {
  std::string content;
  for (const char c : file) {
    if (c == 26) break;
    if (c != 13) content += c;
  }
  const auto white = [](unsigned char c) { return (c >= 9 && c <= 13) || c == 32; };
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < content.size()) {
    if (white(static_cast<unsigned char>(content[i]))) {
      ++i;
      continue;
    }
    const std::size_t start = i++;
    while (i < content.size() && !white(static_cast<unsigned char>(content[i])) &&
           content[i] != 0) {
      ++i;
    }
    tokens.emplace_back(content.substr(start, i - start));
  }
  return tokens;
}

// Small Cyrillic letters for capitals, in CP866: А-П to а-п, Р-Я to р-я, Ё to ё.
inline unsigned char reference_fold(unsigned char c) {
  if (c >= 0x80 && c <= 0x8F) return static_cast<unsigned char>(0xA0 + (c - 0x80));
  if (c >= 0x90 && c <= 0x9F) return static_cast<unsigned char>(0xE0 + (c - 0x90));
  if (c == 0xF0) return 0xF1;
  return c;
}

// A text of a 30-byte buffer: its bytes up to the first zero or line feed, at most 30.
inline std::string text_of(std::span<const unsigned char> buf) {
  std::string s;
  for (std::size_t i = 0; i < buf.size() && i < 30 && buf[i] != 0 && buf[i] != 10; ++i)
    s += static_cast<char>(buf[i]);
  return s;
}

// The comparison rule as equality of texts, the typed side folded when fold is set.
inline bool reference_equal(std::string_view typed, std::string_view stored, bool fold) {
  if (typed.size() != stored.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const auto t = static_cast<unsigned char>(typed[i]);
    if ((fold ? reference_fold(t) : t) != static_cast<unsigned char>(stored[i])) return false;
  }
  return true;
}

}  // namespace sc::fuzz
