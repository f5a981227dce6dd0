#include "analysis/dictionary_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "analysis/needle.h"
#include "analysis/token_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sc {

namespace {

using Bytes = std::span<const unsigned char>;

// Bytes readable past a token's end: its hash loads whole words.
constexpr std::size_t kSlack = 64;
// The filter of wanted hashes has at least 256 bits a wanted token, from 2^12 bits up to 2^20
// (128 KiB): a short text's look-ups then need not clear the largest.
constexpr unsigned kFewestFilterBits = 12;
constexpr unsigned kMostFilterBits = 20;
// Offsets must fit the lower half of an entry.
constexpr std::size_t kMostText = 0xFFFFFFFFu - kSlack;

// A 64-bit hash of the n bytes at p, eight at a time; the bytes of the last word past n are
// masked, so p must have a whole word readable past n.
std::uint64_t hash_of(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15u;
  std::uint64_t h = n * kMul;
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, 8);
    if (n - i < 8) w &= (std::uint64_t{1} << (8 * (n - i))) - 1;
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  h *= 0xBF58476D1CE4E5B9u;
  return h ^ (h >> 31);
}

// A first look at a token, for the filter of wanted texts: its first eight bytes (those past n
// masked) and its length, mixed; its top bits are what the filter reads. p must have a whole word
// readable.
std::uint64_t quick_hash_of(const unsigned char* p, std::size_t n) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, 8);
  if (n < 8) w &= (std::uint64_t{1} << (8 * n)) - 1;
  return (w + n) * 0x9E3779B97F4A7C15u;
}

// An entry's upper half: the hash's, whose top bits are also its bucket.
std::uint64_t tag_of(std::uint64_t h) {
  return h & 0xFFFFFFFF00000000u;
}

// Bit k set when byte k of the 64 at p is white space.
std::uint64_t white_mask(const unsigned char* p) {
#if defined(__SSE2__)
  std::uint64_t m = 0;
  const __m128i first = _mm_set1_epi8(kFirstWhite);
  const __m128i span = _mm_set1_epi8(kLastWhite - kFirstWhite);
  const __m128i space = _mm_set1_epi8(kSpace);
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i t = _mm_sub_epi8(v, first);
    const __m128i w =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(t, span), t), _mm_cmpeq_epi8(v, space));
    m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(w))) << (16 * k);
  }
  return m;
#else
  std::uint64_t m = 0;
  for (int k = 0; k < 64; ++k)
    if (white(p[k])) m |= std::uint64_t{1} << k;
  return m;
#endif
}

}  // namespace

// Fills an index from the token reader: stretches of the reader's buffer where the raw bytes
// are the tokens are split by white space; any other token is read by the reader itself. With
// wanted, only the tokens wanted holds are kept, and the stretches are split in a scratch buffer
// rather than kept whole.
class IndexBuilder {
 public:
  IndexBuilder(DictionaryIndex& index, const DictionaryIndex* wanted)
      : ix_(index), wanted_(wanted) {
    if (wanted == nullptr) return;
    filter_bits_ = std::clamp(static_cast<unsigned>(std::bit_width(wanted->entries_.size() * 256)),
                              kFewestFilterBits, kMostFilterBits);
    filter_.assign(std::size_t{1} << (filter_bits_ - 6), 0);
    for (const std::uint64_t e : wanted->entries_) {
      const unsigned char* p = wanted->text_.data() + static_cast<std::uint32_t>(e);
      std::size_t n = 0;
      while (!white(p[n]))
        ++n;
      const std::uint64_t q = quick_hash_of(p, n);
      filter_[q >> (64 - filter_bits_ + 6)] |= std::uint64_t{1} << (q >> (64 - filter_bits_) & 63);
    }
  }

  // Reads fd from where it stands to the end of the scan's content. Throws std::bad_alloc.
  void read(TokenFile& fd) {
    for (;;) {
      const Bytes c = fd.chunk();
      if (c.empty()) return;
      std::size_t e = safe_length(c);
      while (e > 0 && !white(c[e - 1])) {
        --e;
      }
      if (e != 0) {
        stretch(c.first(e));
        fd.consume(e);
        if (e == c.size()) continue;
      }
      // The token that runs past the buffer or holds a byte the split cannot take.
      Text dword{};
      const TokenFile::Read got = fd.read(dword);
      if (got == TokenFile::Read::none || dword[0] == 0) return;
      if (got == TokenFile::Read::too_long) continue;
      const auto n = static_cast<std::size_t>(
          static_cast<const unsigned char*>(std::memchr(dword.data(), 0, dword.size())) -
          dword.data());
      std::array<unsigned char, kTextSize + kSlack> padded{};
      std::memcpy(padded.data(), dword.data(), n);
      keep(padded.data(), n);
    }
  }

  // Bytes that hold tokens separated by white space and nothing else (no 13 that joins two runs,
  // no zero byte or 26), beginning at a token's start and ending in white space.
  void stretch(Bytes c) {
    if (wanted_ == nullptr) {
      const std::size_t at = append(c);
      split(ix_.text_.data() + at, c.size(), [this, at](std::size_t from, std::size_t n) {
        if (n <= kMaxToken) add(at + from, n, hash_of(ix_.text_.data() + at + from, n));
      });
      return;
    }
    if (scratch_.size() < c.size() + kSlack) scratch_.resize(c.size() + kSlack);
    std::memcpy(scratch_.data(), c.data(), c.size());
    split(scratch_.data(), c.size(),
          [this](std::size_t from, std::size_t n) { keep(scratch_.data() + from, n); });
  }

  // Sorts the entries into buckets by the top bits of their hashes.
  void sort() {
    std::vector<std::uint64_t>& entries = ix_.entries_;
    ix_.bucket_bits_ = static_cast<unsigned>(
        std::clamp(static_cast<int>(std::bit_width(entries.size())) - 2, 4, 28));
    const unsigned shift = 64 - ix_.bucket_bits_;
    std::vector<std::uint32_t>& start = ix_.start_;
    start.assign((std::size_t{1} << ix_.bucket_bits_) + 1, 0);
    for (const std::uint64_t e : entries)
      ++start[(e >> shift) + 1];
    for (std::size_t b = 1; b < start.size(); ++b)
      start[b] += start[b - 1];
    std::vector<std::uint64_t> sorted(entries.size());
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (const std::uint64_t e : entries)
      sorted[next[e >> shift]++] = e;
    entries.swap(sorted);
  }

 private:
  // Appends bytes to the text, keeping the slack; returns where they start.
  std::size_t append(Bytes bytes) {
    std::vector<unsigned char>& t = ix_.text_;
    const std::size_t at = ix_.used_;
    if (at + bytes.size() > kMostText) throw std::bad_alloc();
    if (at + bytes.size() + kSlack > t.size())
      t.resize(std::max(2 * t.size(), at + bytes.size() + kSlack));
    std::memcpy(t.data() + at, bytes.data(), bytes.size());
    ix_.used_ += bytes.size();
    return at;
  }

  // Calls token(from, n) for each run of bytes that are not white among the n at p, which begin
  // at a token's start and end in white space, and have kSlack bytes readable after them.
  template <class Token>
  static void split(const unsigned char* p, std::size_t n, Token token) {
    std::uint64_t white_before = 1;  // the bytes begin at a token's start
    std::size_t open = 0;            // where the token being split began
    for (std::size_t base = 0; base < n; base += 64) {
      std::uint64_t w = white_mask(p + base);
      if (n - base < 64) w |= ~std::uint64_t{0} << (n - base);
      const std::uint64_t before = (w << 1) | white_before;
      white_before = w >> 63;
      // Bits where a token starts (not white, white before) or ends (white, not white before).
      for (std::uint64_t edges = (~w & before) | (w & ~before); edges != 0; edges &= edges - 1) {
        const std::size_t k = base + static_cast<std::size_t>(std::countr_zero(edges));
        if ((w >> (k - base) & 1) == 0) {
          open = k;
        } else {
          token(open, k - open);
        }
      }
    }
  }

  // A token of n bytes at p, which has kSlack bytes readable after it: added to the text and the
  // entries when it can match, and, with wanted, when wanted holds it.
  [[gnu::always_inline]] void keep(const unsigned char* p, std::size_t n) {
    if (n == 0 || n > kMaxToken) return;
    if (wanted_ != nullptr) {
      const std::uint64_t q = quick_hash_of(p, n);
      if ((filter_[q >> (64 - filter_bits_ + 6)] >> (q >> (64 - filter_bits_) & 63) & 1) == 0)
        return;
    }
    const std::uint64_t h = hash_of(p, n);
    if (wanted_ != nullptr && !wanted_->holds(p, n, h)) return;
    const std::size_t at = append({p, n});
    append(std::array<unsigned char, 1>{'\n'});
    add(at, n, h);
  }

  void add(std::size_t at, std::size_t n, std::uint64_t h) {
    if (n != 0) ix_.entries_.push_back(tag_of(h) | at);
  }

  DictionaryIndex& ix_;
  const DictionaryIndex* wanted_;
  // With wanted, bit k set when some wanted text's quick hash has k as its top filter_bits_:
  // most tokens that are not wanted are passed over on this alone.
  std::vector<std::uint64_t> filter_;
  unsigned filter_bits_ = kMostFilterBits;
  std::vector<unsigned char> scratch_;
};

std::optional<DictionaryIndex> DictionaryIndex::read(DictionaryIndex index, TokenFile& fd,
                                                     const DictionaryIndex* wanted) {
  if (!fd.rewind()) return std::nullopt;
  IndexBuilder builder(index, wanted);
  builder.read(fd);
  builder.sort();
  return index;
}

std::optional<DictionaryIndex> DictionaryIndex::build(TokenFile& fd) {
  try {
    DictionaryIndex index;
    index.text_.reserve(fd.size_hint() + kSlack);
    return read(std::move(index), fd, nullptr);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return std::nullopt;
  }
}

std::optional<DictionaryIndex> DictionaryIndex::build(TokenFile& fd, std::string_view wanted) {
  try {
    DictionaryIndex want;
    IndexBuilder of_wanted(want, nullptr);
    of_wanted.stretch({reinterpret_cast<const unsigned char*>(wanted.data()), wanted.size()});
    of_wanted.sort();
    return read(DictionaryIndex(), fd, &want);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return std::nullopt;
  }
}

void DictionaryIndex::want(const Text& koren, const Text& slovo, const AnalysisRules& rules,
                           std::string& wanted) {
  for (const Text* t : {&koren, &slovo}) {
    const Needle nd = needle_of(*t, rules);
    if (nd.n == 0) continue;
    wanted.append(reinterpret_cast<const char*>(nd.b.data()), nd.n);
    wanted.push_back('\n');
  }
}

bool DictionaryIndex::holds(std::span<const unsigned char> token) const {
  if (token.empty() || token.size() > kMaxToken) return false;
  std::array<unsigned char, kMaxToken + kSlack> padded{};
  std::copy(token.begin(), token.end(), padded.begin());
  return holds(padded.data(), token.size(), hash_of(padded.data(), token.size()));
}

bool DictionaryIndex::holds(const unsigned char* p, std::size_t n, std::uint64_t h) const {
  const std::size_t b = h >> (64 - bucket_bits_);
  for (std::size_t i = start_[b]; i < start_[b + 1]; ++i) {
    const std::uint64_t e = entries_[i];
    if (tag_of(e) != tag_of(h)) continue;
    const std::size_t at = static_cast<std::uint32_t>(e);
    if (std::memcmp(text_.data() + at, p, n) == 0 && white(text_[at + n])) return true;
  }
  return false;
}

bool DictionaryIndex::contains(const Text& koren, const Text& slovo,
                               const AnalysisRules& rules) const {
  const Needle a = needle_of(koren, rules);
  if (a.n != 0 && holds(a.bytes())) return true;
  const Needle b = needle_of(slovo, rules);
  return b.n != 0 && holds(b.bytes());
}

std::size_t DictionaryIndex::memory() const {
  return text_.capacity() + entries_.capacity() * sizeof(std::uint64_t) +
         start_.capacity() * sizeof(std::uint32_t);
}

}  // namespace sc
