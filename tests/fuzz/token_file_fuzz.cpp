// The token reader over arbitrary file bytes: every read must give exactly the reference
// tokenizer's next token, cut to the caller's buffer, and store nothing outside that buffer.
// The file is read from memory, rewound and read again, and read once from a stream that comes in
// short reads, so that the reader's buffer runs out at every kind of place.
//
// Input: a byte seeding the read lengths, four buffer sizes, then the file's bytes.

#include <array>
#include <cstring>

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
  // Bytes from..to - 1 of the whole array still hold kFill.
  bool untouched(std::size_t from, std::size_t to) const {
    static constexpr auto fill = [] {
      std::array<unsigned char, kGuard + kMaxBuffer + kGuard> f{};
      f.fill(kFill);
      return f;
    }();
    return std::memcmp(bytes.data() + from, fill.data(), to - from) == 0;
  }
};

// Reads f to its end, checking each read against want; with rewind, rewinds and reads again to
// the end or the third token (a second whole pass would take the same paths over the same bytes).
void check_reads(sc::TokenFile& f, const std::vector<std::string>& want,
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
      const std::string& tok = want[k];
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
      if (rewind) check(f.rewind(), "rewind of a memory file failed");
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
  const std::string file = in.rest();
  const std::vector<std::string> want = sc::fuzz::reference_tokens(file);

  static sc::fuzz::MemoryFile memory;
  check_reads(memory.load(file), want, sizes, true);
  if (file.size() <= sc::fuzz::kMaxSplit) {
    static sc::fuzz::SplitFile split;
    sc::TokenFile& f = split.load(file, seed);
    check_reads(f, want, sizes, false);
    sc::fuzz::check(!f.rewind(), "a socket was rewound");
  }
  return 0;
}
