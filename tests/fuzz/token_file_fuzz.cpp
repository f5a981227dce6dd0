// The token reader over arbitrary file bytes: every read must give exactly the reference
// tokenizer's next token, cut to the caller's buffer, and store nothing outside that buffer.
// The input picks how the file is read: from a memfd, rewound and read again; or once from a stream
// that comes in short reads, so that the reader's buffer runs out at every kind of place, and whose
// reads are now and then interrupted (the reader must retry) or fail (the content ends there: the
// tokens are then the reference's of the bytes before the failure). The stream is served from
// memory by wrapping read() and lseek(), without system calls.
//
// Input: a byte picking the file (128 and above: the memfd; below: the stream, its read lengths
// and events seeded by the byte), four buffer sizes, then the file's bytes.

#include <algorithm>
#include <array>
#include <cstring>

#include "tests/fuzz/memory_stream.h"
#include "tests/fuzz/support.h"

namespace {

constexpr std::size_t kGuard = 16;
constexpr std::size_t kMaxBuffer = 48;
constexpr unsigned char kFill = 0xA5;

// A caller's buffer of any size up to kMaxBuffer with guard bytes on both sides, all kFill except
// what the last read stored.
struct Guarded {
  std::array<unsigned char, kGuard + kMaxBuffer + kGuard> bytes;
  std::size_t size = 0;

  Guarded() { bytes.fill(kFill); }
  std::span<unsigned char> buf() { return std::span(bytes).subspan(kGuard, size); }
  // Bytes from..to - 1 of the whole array still hold kFill; eight at a time where it can.
  bool untouched(std::size_t from, std::size_t to) const {
    constexpr std::uint64_t fill8 = 0x0101010101010101u * kFill;
    for (; from + 8 <= to; from += 8) {
      std::uint64_t w;
      std::memcpy(&w, bytes.data() + from, 8);
      if (w != fill8) return false;
    }
    for (; from < to; ++from) {
      if (bytes[from] != kFill) return false;
    }
    return true;
  }
};

// Reads f to its end, checking each read against want; with rewind, rewinds and reads again to
// the end or the third token (a second whole pass would take the same paths over the same bytes).
void check_reads(sc::TokenFile& f, std::span<const std::string_view> want,
                 const std::array<std::size_t, 4>& sizes, bool rewind) {
  using sc::TokenFile;
  using sc::fuzz::check;
  Guarded g;
  const std::size_t all = g.bytes.size();
  const std::size_t tokens = want.size();
  for (int pass = 0; pass < (rewind ? 2 : 1); ++pass) {
    for (std::size_t k = 0;; ++k) {
      g.size = sizes[k % sizes.size()];
      const TokenFile::Read got = f.read(g.buf());
      if (got == TokenFile::Read::none) {
        check(k == tokens, "content ended before the reference's last token");
        check(g.untouched(0, all), "buffer touched when no token was read");
        break;
      }
      check(k < tokens, "a token past the reference's last one");
      const std::string_view tok = want[k];
      const std::size_t kept = std::min(tok.size(), g.size - 1);
      check((got == TokenFile::Read::too_long) == (tok.size() > g.size - 1),
            "too_long does not say whether the token fitted");
      check(std::memcmp(g.buf().data(), tok.data(), kept) == 0, "token bytes differ");
      check(g.buf()[kept] == 0, "token not followed by a zero byte");
      // The guards, and the caller's bytes after the token's zero byte, are as they were.
      check(g.untouched(0, kGuard), "stored before the caller's buffer");
      check(g.untouched(kGuard + kept + 1, all), "stored after the token's zero byte");
      std::memset(g.bytes.data() + kGuard, kFill, kept + 1);
      if (pass == 1 && k == 2 && tokens > 3) break;
    }
    if (pass == 0) {
      // The end stays the end.
      g.size = 1;
      check(f.read(g.buf()) == TokenFile::Read::none, "a token after the end");
      if (rewind) check(f.rewind(), "rewind of a memfd failed");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t seed = in.byte();
  std::array<std::size_t, 4> sizes{};
  for (auto& n : sizes)
    n = 1 + in.byte() % kMaxBuffer;
  const std::string_view file = in.rest_view();
  static sc::fuzz::ReferenceTokens reference;
  const std::span<const std::string_view> want = reference.of(file);

  if (seed >= 128) {
    static sc::fuzz::MemoryFile memory;
    check_reads(memory.load(file), want, sizes, true);
    return 0;
  }
  static sc::fuzz::MemoryStreamFile stream;
  sc::TokenFile& f = stream.load_stream(file, seed);
  if (stream.readable() == file.size()) {
    check_reads(f, want, sizes, false);
  } else {
    static sc::fuzz::ReferenceTokens before_failure;
    check_reads(f, before_failure.of(file.substr(0, stream.readable())), sizes, false);
  }
  sc::fuzz::check(!f.rewind(), "a stream was rewound");
  return 0;
}
