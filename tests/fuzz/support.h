// What the fuzz targets share: input taken apart field by field, data files held in memory, and
// plain reference versions of the token rules and of the comparison rule to check the real code
// against.
#pragma once

#include <iconv.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
  // The rest in place, for the input's lifetime.
  std::string_view rest_view() {
    const std::string_view s(reinterpret_cast<const char*>(rest_.data()), rest_.size());
    rest_ = {};
    return s;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

// Writes all of bytes to fd at offset 0 and cuts the file there. Given the file's size before, a
// file that does not shrink is not cut: the writes alone make it as long as bytes.
inline void refill(int fd, std::string_view bytes, std::size_t had = SIZE_MAX) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) fail("write to memfd");
    done += static_cast<std::size_t>(n);
  }
  if (bytes.size() < had && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
    fail("ftruncate of memfd");
}

inline int new_memfd() {
  const int fd = memfd_create("fuzz", MFD_CLOEXEC);
  if (fd < 0) fail("memfd_create");
  return fd;
}

// A token file over bytes held in memory, read through a real descriptor like any data file.
// One memfd and one reader serve every input of the process: refilling costs two or three system
// calls, where a new file and reader per input cost a reader's whole buffer each time.
class MemoryFile {
 public:
  MemoryFile() : fd_(new_memfd()), file_(fd_) {}

  // The reader at the start of bytes.
  TokenFile& load(std::string_view bytes) {
    refill(fd_, bytes, size_);
    size_ = bytes.size();
    if (!file_.rewind()) fail("rewind of a memfd");
    return file_;
  }

 private:
  int fd_;  // owned by file_
  std::size_t size_ = 0;
  TokenFile file_;
};

// Most bytes SplitFile takes: its messages must all fit in the socket's buffer.
inline constexpr std::size_t kMaxSplit = 8 * 1024;

// A token file over bytes (at most kMaxSplit) that arrive in reads of 1 to 64 bytes, the lengths
// drawn from a seed, so that the reader refills its buffer at every kind of place; after 32 such
// reads the rest comes in one. Each read of a SEQPACKET socket returns one message, and an empty
// message reads as the end of the file; the stream cannot be rewound.
//
// One socket pair and one reader serve every input: the reader's descriptor number is pointed at
// a memfd to rewind it (which clears its buffer and its end), then back at the socket.
class SplitFile {
 public:
  SplitFile() : spare_(new_memfd()), reader_(dup_of(spare_)), file_(reader_) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) fail("socketpair");
    in_ = fds[0];
    out_ = fds[1];
  }

  TokenFile& load(std::string_view bytes, std::uint32_t seed) {
    if (bytes.size() > kMaxSplit) fail("too many bytes to split");
    // Whatever a scan that stopped early left unread.
    std::array<char, 256> sink;
    while (recv(in_, sink.data(), sink.size(), MSG_DONTWAIT) >= 0) {
    }
    if (dup2(spare_, reader_) < 0 || !file_.rewind() || dup2(in_, reader_) < 0)
      fail("reset of the socket's reader");
    std::uint32_t state = seed * 2654435761u + 1;
    for (int k = 0; !bytes.empty(); ++k) {
      state = state * 1664525u + 1013904223u;
      const std::size_t n =
          k < 32 ? std::min<std::size_t>(1 + (state >> 24) % 64, bytes.size()) : bytes.size();
      if (write(out_, bytes.data(), n) != static_cast<ssize_t>(n)) fail("write to socket");
      bytes.remove_prefix(n);
    }
    if (write(out_, "", 0) != 0) fail("end of the socket's file");
    return file_;
  }

 private:
  static int dup_of(int fd) {
    const int d = dup(fd);
    if (d < 0) fail("dup");
    return d;
  }

  int spare_;   // a memfd, for rewinding the reader
  int reader_;  // the descriptor the reader reads, owned by file_
  TokenFile file_;
  int in_ = -1;
  int out_ = -1;
};

// The tokens of a data file, straight from the rules: every 13 dropped, content ending at the
// first 26, white space 9-13 and 32; a token is its first non-white byte (a zero byte too) and
// the non-white, non-zero bytes after it. The storage is kept from one file to the next, so that
// once it has grown a file costs no allocation.
class ReferenceTokens {
 public:
  // The tokens of file, valid until the next call.
  std::span<const std::string_view> of(std::string_view file) {
    // By pointer: the bounds checks of every indexing cost more than the rules themselves.
    content_.resize(file.size());
    char* kept = content_.data();
    for (const char c : file) {
      if (c == 26) break;
      if (c != 13) *kept++ = c;
    }
    const char* const begin = content_.data();
    const char* const end = kept;
    const auto white = [](unsigned char c) { return (c >= 9 && c <= 13) || c == 32; };
    tokens_.clear();
    const char* p = begin;
    while (p != end) {
      if (white(static_cast<unsigned char>(*p))) {
        ++p;
        continue;
      }
      const char* const start = p++;
      while (p != end && !white(static_cast<unsigned char>(*p)) && *p != 0)
        ++p;
      tokens_.emplace_back(start, static_cast<std::size_t>(p - start));
    }
    return tokens_;
  }

 private:
  std::string content_;
  std::vector<std::string_view> tokens_;
};

inline std::vector<std::string> reference_tokens(std::string_view file) {
  ReferenceTokens reference;
  const std::span<const std::string_view> tokens = reference.of(file);
  return {tokens.begin(), tokens.end()};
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

// A text of digits only: a number, which the checker finds without its dictionary.
inline bool reference_number(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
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

// The characters of CP866's upper half, from the C library's own table of the code page.
inline const std::array<char32_t, 128>& cp866_upper_half() {
  static const std::array<char32_t, 128> table = [] {
    std::array<char32_t, 128> t{};
    const iconv_t cd = iconv_open("UTF-32LE", "CP866");
    if (cd == reinterpret_cast<iconv_t>(-1)) fail("iconv has no CP866");
    for (std::size_t i = 0; i < t.size(); ++i) {
      char in = static_cast<char>(0x80 + i);
      std::array<unsigned char, 4> out{};
      char* from = &in;
      char* to = reinterpret_cast<char*>(out.data());
      std::size_t left = 1, room = out.size();
      if (iconv(cd, &from, &left, &to, &room) == static_cast<std::size_t>(-1))
        fail("CP866 byte iconv cannot convert");
      t[i] = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    }
    iconv_close(cd);
    return t;
  }();
  return table;
}

// One UTF-8 character at the start of b, or the longest start of one that is no character:
// length 0 when more bytes may still complete it.
struct Utf8 {
  std::size_t length = 0;
  char32_t code_point = 0;
  bool valid = false;
};

inline Utf8 utf8(std::span<const unsigned char> b, bool at_end) {
  const unsigned char c = b[0];
  std::size_t size = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    size = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    size = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong form
    if (c == 0xED) high = 0x9F;  // no surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    size = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {1, 0, false};
  }
  char32_t code_point = c & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if (i == b.size()) return at_end ? Utf8{i, 0, false} : Utf8{};
    const unsigned char d = b[i];
    if (d < (i == 1 ? low : 0x80) || d > (i == 1 ? high : 0xBF)) return {i, 0, false};
    code_point = code_point << 6 | (d & 0x3F);
  }
  return {size, code_point, true};
}

}  // namespace sc::fuzz
