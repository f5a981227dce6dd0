// The token reader over arbitrary file bytes: every read must give exactly the reference
// tokenizer's next token, cut to the caller's buffer, and store nothing outside that buffer.
//
// Input: a byte choosing padding, four buffer sizes, then the file's bytes. Padding puts nearly
// 64 KiB of blanks or CRs in front, so that the content straddles the reader's own buffer.

#include <array>
#include <cstring>

#include "tests/fuzz/support.h"

namespace {

constexpr std::size_t kGuard = 16;
constexpr std::size_t kMaxBuffer = 48;
constexpr unsigned char kFill = 0xA5;

// A caller's buffer of size bytes with guard bytes on both sides.
struct Guarded {
  std::array<unsigned char, kGuard + kMaxBuffer + kGuard> bytes{};
  std::size_t size = 0;

  explicit Guarded(std::size_t n) : size(n) { bytes.fill(kFill); }
  std::span<unsigned char> buf() { return std::span(bytes).subspan(kGuard, size); }
  bool guards_intact() const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if ((i < kGuard || i >= kGuard + size) && bytes[i] != kFill) return false;
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using sc::TokenFile;
  using sc::fuzz::check;
  sc::fuzz::Input in(data, size);
  const std::uint8_t pad = in.byte();
  std::array<std::size_t, 4> sizes{};
  for (auto& n : sizes)
    n = 1 + in.byte() % kMaxBuffer;
  std::string file = in.rest();
  // Blanks and CRs in front change no token.
  const std::vector<std::string> want = sc::fuzz::reference_tokens(file);
  if ((pad & 0xC0) == 0xC0) {
    // Ends 0 to 63 bytes short of the reader's 64 KiB buffer.
    const std::size_t n = (1u << 16) - (pad & 0x3F);
    file.insert(0, n, pad & 0x20 ? '\r' : ' ');
  }

  TokenFile f = sc::fuzz::memory_file(file);
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t k = 0;
    for (;; ++k) {
      Guarded g(sizes[k % sizes.size()]);
      // What the buffer held before: the reader must leave the bytes after the token alone.
      const auto before = g.bytes;
      const TokenFile::Read got = f.read(g.buf());
      check(g.guards_intact(), "stored outside the caller's buffer");
      if (got == TokenFile::Read::none) {
        check(k == want.size(), "content ended before the reference's last token");
        check(g.bytes == before, "buffer touched when no token was read");
        break;
      }
      check(k < want.size(), "a token past the reference's last one");
      const std::string& tok = want[k];
      const std::size_t kept = std::min(tok.size(), g.size - 1);
      check((got == TokenFile::Read::too_long) == (tok.size() > g.size - 1),
            "too_long does not say whether the token fitted");
      check(std::memcmp(g.buf().data(), tok.data(), kept) == 0, "token bytes differ");
      check(g.buf()[kept] == 0, "token not followed by a zero byte");
      for (std::size_t i = kept + 1; i < g.size; ++i) {
        check(g.buf()[i] == before[kGuard + i], "bytes after the token's zero byte changed");
      }
    }
    // The end stays the end.
    Guarded g(1);
    check(f.read(g.buf()) == TokenFile::Read::none, "a token after the end");
    check(f.rewind(), "rewind of a memory file failed");
  }
  return 0;
}
