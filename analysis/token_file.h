// A data file read one token at a time, in text mode, through a fixed buffer of its own.
//
// The bytes that shape tokens are those of analysis/token_bytes.h. A token is the first
// non-white byte (any byte, a zero byte included) and the non-white, non-zero bytes after it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace sc {

// Called when a read of the file would block (a FIFO, a terminal; never a regular file), with the
// file's descriptor; returns once it is readable, or ends the program. Without one the read
// simply waits.
using ReadWait = std::function<void(int fd)>;

class TokenFile {
 public:
  enum class Read {
    token,     // stored, followed by a zero byte
    too_long,  // did not fit: the first buf.size() - 1 bytes and a zero are stored, the rest
               // consumed
    none,      // the content ended (or a read failed) before a token began; buf is untouched
  };

  // Opens path for reading, without blocking (a FIFO without a writer opens at once; its reads
  // never block either, but go through the wait); nullopt with errno set when it cannot be
  // opened.
  static std::optional<TokenFile> open(const char* path);
  // Takes ownership of an open descriptor; the buffer is allocated here, once.
  explicit TokenFile(int fd);
  TokenFile(TokenFile&& other) noexcept;
  TokenFile& operator=(TokenFile&& other) noexcept;
  TokenFile(const TokenFile&) = delete;
  TokenFile& operator=(const TokenFile&) = delete;
  ~TokenFile();

  // Makes the next read start at the file's first byte. False, with errno set, when the file
  // cannot be rewound; reading then goes on from wherever the stream stands.
  [[nodiscard]] bool rewind();
  // The file's size in bytes when it is a regular file, else 0: for reserving room.
  std::size_t size_hint() const;
  // Reads the next token into buf (which must hold at least one byte).
  Read read(std::span<unsigned char> buf);
  // What a read that would block calls; it replaces any wait set before.
  void set_read_wait(ReadWait wait) { wait_ = std::move(wait); }

  // For scans that look at many tokens at once: the buffered bytes not yet read, refilled from
  // the file when none are left; empty once the content has ended. The first byte is never 13
  // or 26; later ones are raw (13s and a 26 are still there).
  std::span<const unsigned char> chunk();
  // Takes the first n bytes of chunk() as read.
  void consume(std::size_t n);

 private:
  // The next byte after dropping 13s, left unread; -1 at the end of the content.
  int peek();
  // Refills the buffer; false at the end of the file or on a read error.
  bool fill();

  // Large, as a pass over a large dictionary costs less in large reads, and aligned, as the
  // kernel copies into an aligned buffer faster (docs/performance.md).
  // On the heap, so that a TokenFile moves by pointer and the programs run with a small stack.
  struct alignas(64) Buffer {
    std::array<unsigned char, 1 << 18> b{};
  };

  int fd_ = -1;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;  // a byte 26, the end of the file or a read error was reached
  std::unique_ptr<Buffer> buf_;
  ReadWait wait_;
};

}  // namespace sc
