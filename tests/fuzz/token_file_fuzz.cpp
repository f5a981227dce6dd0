// The token reader over arbitrary file bytes: every read must give exactly the reference
// tokenizer's next token, cut to the caller's buffer, and store nothing outside that buffer.
// The file is read twice from memory (so rewinding is tried) and once from a stream that comes
// in short reads, so that the reader's buffer runs out at every kind of place.
//
// Input: a byte seeding the read lengths, four buffer sizes, then the file's bytes.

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

// Reads f to its end, passes times, checking each read against want.
void check_reads(sc::TokenFile& f, const std::vector<std::string>& want,
                 const std::array<std::size_t, 4>& sizes, int passes) {
  using sc::TokenFile;
  using sc::fuzz::check;
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t k = 0;; ++k) {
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
    if (pass + 1 < passes) check(f.rewind(), "rewind of a memory file failed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t seed = in.byte();
  std::array<std::size_t, 4> sizes{};
  for (auto& n : sizes)
    n = 1 + in.byte() % kMaxBuffer;
  const std::string file = in.rest();
  const std::vector<std::string> want = sc::fuzz::reference_tokens(file);

  sc::TokenFile f = sc::fuzz::memory_file(file);
  check_reads(f, want, sizes, 2);
  if (file.size() <= sc::fuzz::kMaxSplit) {
    sc::TokenFile split = sc::fuzz::split_file(file, seed);
    check_reads(split, want, sizes, 1);
    sc::fuzz::check(!split.rewind(), "a socket was rewound");
  }
  return 0;
}
