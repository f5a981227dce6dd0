#include "analysis/dictionary_scan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "analysis/needle.h"
#include "analysis/rasbor.h"
#include "analysis/token_bytes.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace sc {

namespace {

using Bytes = std::span<const unsigned char>;

// The odd bytes by their low four bits; no other byte below 128 equals the entry of its low bits,
// and the shuffle that looks a byte up here gives bytes from 128 a 0, which is not theirs.
constexpr std::array<unsigned char, 16> kOddByLowBits = [] {
  std::array<unsigned char, 16> t{};
  t.fill(0xFF);
  for (const unsigned char c : {kTokenEnd, kDropped, kContentEnd})
    t[c & 15] = c;
  return t;
}();

// What the vector code takes from the byte classes: every white byte is at most a space (the
// "low" bitmaps hold them all), the blanks are 9 up to the dropped 13 and the space, and one
// shuffle of kOddByLowBits finds the odd bytes.
constexpr bool vector_classes_hold() {
  for (int c = 0; c < 256; ++c) {
    if (white(c) && c > kSpace) return false;
    if (blank(c) != ((c >= kFirstWhite && c < kDropped) || c == kSpace)) return false;
    if (odd_byte(c) != (c < 128 && kOddByLowBits[c & 15] == c)) return false;
  }
  return true;
}
static_assert(vector_classes_hold());

// A byte the reader takes as the end of a token: white space, but not a 13 that joins two runs.
bool separates(Bytes c, std::size_t i) {
  return white(c[i]) && !unsafe_at(c, i);
}

// The quick part of the test of a candidate, kept inline in the sweeps: the needle's first and
// last bytes are at p of c, and a byte of c follows it.
[[gnu::always_inline]] inline bool edges_at(Bytes c, std::size_t p, const Needle& nd) {
  return c[p] == nd.b[0] && nd.n != 0 && p + nd.n < c.size() && c[p + nd.n - 1] == nd.b[nd.n - 1];
}

// The rest, once edges_at holds: the start of c or a separator before the needle, a separator
// after it, and its bytes between.
bool stands_at(Bytes c, std::size_t p, const Needle& nd) {
  return (p == 0 || separates(c, p - 1)) && separates(c, p + nd.n) &&
         std::memcmp(c.data() + p, nd.b.data(), nd.n) == 0;
}

// The end of the token at p of c when it is needle a or b, or 0: the one test of a candidate.
[[gnu::always_inline]] inline std::size_t whole_token_at(Bytes c, std::size_t p, const Needle& a,
                                                         const Needle& b) {
  if (edges_at(c, p, a) && stands_at(c, p, a)) return p + a.n;
  if (edges_at(c, p, b) && stands_at(c, p, b)) return p + b.n;
  return 0;
}

// The end of the first token of c that equals needle a or b, or 0.
std::size_t find_whole(Bytes c, const Needle& a, const Needle& b) {
  for (std::size_t p = 0; p < c.size(); ++p) {
    if (const std::size_t end = whole_token_at(c, p, a, b); end != 0) return end;
  }
  return 0;
}

// The bytes of a stretch of c sorted into bitmaps: bit k of word w stands for byte 64 w + k.
constexpr std::size_t kWord = 64;
constexpr std::size_t kWords = 64;
// Filled by classify before they are read.
struct Bitmaps {
  std::array<std::uint64_t, kWords> low;    // 0 to 32: white space among them
  std::array<std::uint64_t, kWords> first;  // the first byte of either needle
  std::array<std::uint64_t, kWords> odd;    // 0, 13 and 26, filled only when there are any
};

// Fills low and first for the words at p; true when they hold a byte 0, 13 or 26.
bool classify_portable(const unsigned char* p, std::size_t words, unsigned char fa,
                       unsigned char fb, Bitmaps& m) {
  bool odd = false;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t low = 0, first = 0;
    for (std::size_t k = 0; k < kWord; ++k) {
      const unsigned char c = p[w * kWord + k];
      const std::uint64_t bit = std::uint64_t{1} << k;
      if (c <= kSpace) low |= bit;
      if (c == fa || c == fb) first |= bit;
      odd = odd || odd_byte(c);
    }
    m.low[w] = low;
    m.first[w] = first;
  }
  return odd;
}

void odd_portable(const unsigned char* p, std::size_t words, Bitmaps& m) {
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t odd = 0;
    for (std::size_t k = 0; k < kWord; ++k) {
      if (odd_byte(p[w * kWord + k])) odd |= std::uint64_t{1} << k;
    }
    m.odd[w] = odd;
  }
}

#if defined(__SSE2__)
__m128i odd_sse2(__m128i v) {
  const __m128i zero = _mm_cmpeq_epi8(v, _mm_setzero_si128());
  const __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kDropped)));
  const __m128i eof = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kContentEnd)));
  return _mm_or_si128(_mm_or_si128(zero, cr), eof);
}

std::uint64_t bits_sse2(__m128i v, std::size_t k) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << (16 * k);
}

__m128i load_sse2(const unsigned char* p, std::size_t w, std::size_t k) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w * kWord + 16 * k));
}

bool classify_sse2(const unsigned char* p, std::size_t words, unsigned char fa, unsigned char fb,
                   Bitmaps& m) {
  const __m128i space = _mm_set1_epi8(kSpace);
  const __m128i a = _mm_set1_epi8(static_cast<char>(fa));
  const __m128i b = _mm_set1_epi8(static_cast<char>(fb));
  __m128i odd = _mm_setzero_si128();
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t low = 0, first = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const __m128i v = load_sse2(p, w, k);
      low |= bits_sse2(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v), k);
      first |= bits_sse2(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)), k);
      odd = _mm_or_si128(odd, odd_sse2(v));
    }
    m.low[w] = low;
    m.first[w] = first;
  }
  return _mm_movemask_epi8(odd) != 0;
}

void odd_sse2(const unsigned char* p, std::size_t words, Bitmaps& m) {
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t odd = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      odd |= bits_sse2(odd_sse2(load_sse2(p, w, k)), k);
    }
    m.odd[w] = odd;
  }
}

#endif

// Fills low and first for the words at p, and odd when there is a byte 0, 13 or 26 among them;
// true in that case. (AVX2 has a sweep of its own.)
bool classify(const unsigned char* p, std::size_t words, unsigned char fa, unsigned char fb,
              Bitmaps& m, ScanKernel kernel) {
#if defined(__SSE2__)
  if (kernel != ScanKernel::portable) {
    if (!classify_sse2(p, words, fa, fb, m)) return false;
    odd_sse2(p, words, m);
    return true;
  }
#endif
  if (!classify_portable(p, words, fa, fb, m)) return false;
  odd_portable(p, words, m);
  return true;
}

// Every bit of odd is a 13 that the reader drops without joining two runs.
bool only_lone_crs(Bytes c, std::size_t at, std::uint64_t odd) {
  for (; odd != 0; odd &= odd - 1) {
    if (unsafe_at(c, at + static_cast<std::size_t>(__builtin_ctzll(odd)))) return false;
  }
  return true;
}

// The places at word w followed by a low byte n bytes further on (none when n is 0).
std::uint64_t ends_after(const Bitmaps& m, std::size_t w, std::size_t n) {
  if (n == 0) return 0;
  return (m.low[w] >> n) | (m.low[w + 1] << (kWord - n));
}

// Where the sweep stopped, back to just after a white space: the start of c holding no token
// equal to a needle.
std::size_t decided_before(Bytes c, std::size_t at) {
  while (at > 0 && !white(c[at - 1])) {
    --at;
  }
  return at;
}

// Searches c from its start a stretch at a time until a byte 0, 26 or a 13 that joins two runs
// comes, or too little is left. Returns the end of the first token equal to a needle, or 0 and
// sets decided to how many bytes at the start of c hold no such token (up to a white space).
std::size_t sweep_bitmaps(Bytes c, const Needle& a, const Needle& b, ScanKernel kernel,
                          std::size_t& decided) {
  Bitmaps m;
  std::uint64_t carry = 1;  // c starts at a token boundary
  std::size_t base = 0;
  bool stopped = false;
  while (!stopped && base + 2 * kWord <= c.size()) {
    const std::size_t words = std::min(kWords, (c.size() - base) / kWord);
    const bool odd =
        classify(c.data() + base, words, a.b[0], b.n != 0 ? b.b[0] : a.b[0], m, kernel);
    std::size_t w = 0;
    // The last word only shows where the tokens of the one before it end.
    for (; w + 1 < words; ++w) {
      const std::size_t at = base + w * kWord;
      if (odd && m.odd[w] != 0 && !only_lone_crs(c, at, m.odd[w])) {
        stopped = true;
        break;
      }
      const std::uint64_t before = (m.low[w] << 1) | carry;
      carry = m.low[w] >> (kWord - 1);
      for (std::uint64_t bits =
               before & m.first[w] & (ends_after(m, w, a.n) | ends_after(m, w, b.n));
           bits != 0; bits &= bits - 1) {
        const std::size_t p = at + static_cast<std::size_t>(__builtin_ctzll(bits));
        if (const std::size_t end = whole_token_at(c, p, a, b); end != 0) return end;
      }
    }
    base += w * kWord;
  }
  decided = decided_before(c, base);
  return 0;
}

#if defined(__SSE2__)
[[gnu::target("avx2,bmi,bmi2")]] std::uint64_t bits_avx2(__m256i lo, __m256i hi) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(lo))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hi))) << 32;
}

[[gnu::target("avx2,bmi,bmi2")]] __m256i load_avx2(const unsigned char* p, std::size_t w,
                                                   std::size_t k) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + w * kWord + 32 * k));
}

// The odd bytes, looked up by their low four bits.
[[gnu::target("avx2,bmi,bmi2")]] __m256i odd_avx2(__m256i v) {
  const __m256i table = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOddByLowBits.data())));
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
}

[[gnu::target("avx2,bmi,bmi2")]] std::uint64_t low_avx2(__m256i lo, __m256i hi) {
  const __m256i space = _mm256_set1_epi8(kSpace);
  return bits_avx2(_mm256_cmpeq_epi8(_mm256_min_epu8(lo, space), lo),
                   _mm256_cmpeq_epi8(_mm256_min_epu8(hi, space), hi));
}

[[gnu::target("avx2,bmi,bmi2")]] std::uint64_t first_avx2(__m256i lo, __m256i hi, __m256i fa,
                                                          __m256i fb) {
  return bits_avx2(_mm256_or_si256(_mm256_cmpeq_epi8(lo, fa), _mm256_cmpeq_epi8(lo, fb)),
                   _mm256_or_si256(_mm256_cmpeq_epi8(hi, fa), _mm256_cmpeq_epi8(hi, fb)));
}

// White space other than 13.
[[gnu::target("avx2,bmi,bmi2")]] __m256i blank_avx2(__m256i v) {
  const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(kFirstWhite));
  const __m256i last = _mm256_set1_epi8(kDropped - 1 - kFirstWhite);
  return _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(t, last), t),
                         _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kSpace)));
}

// Whether unsafe_at holds for a byte of the word at p (lo, hi), which has bytes of c on both sides:
// a 0, a 26, or a 13 with no blank on either side. Lines ending in 13 10 stay in the sweep.
[[gnu::target("avx2,bmi,bmi2")]] bool unsafe_avx2(const unsigned char* p, __m256i lo, __m256i hi) {
  const __m256i cr = _mm256_set1_epi8(static_cast<char>(kDropped));
  __m256i bad = _mm256_setzero_si256();
  for (const auto& [v, k] : {std::pair{lo, 0}, std::pair{hi, 32}}) {
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k - 1));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k + 1));
    const __m256i is_cr = _mm256_cmpeq_epi8(v, cr);
    const __m256i alone = _mm256_or_si256(blank_avx2(before), blank_avx2(after));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(is_cr, odd_avx2(v)));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(alone, is_cr));
  }
  return _mm256_testz_si256(bad, bad) == 0;
}

// The same sweep in one pass, the bitmaps of each word made while the one before it is searched:
// 64 bytes at a time, nothing stored. Needle a is not empty.
[[gnu::target("avx2,bmi,bmi2")]] std::size_t sweep_avx2(Bytes c, const Needle& a, const Needle& b,
                                                        std::size_t& decided) {
  const Needle& b_or_a = b.n != 0 ? b : a;
  const std::size_t na = a.n;
  const std::size_t nb = b_or_a.n;
  const __m256i fa = _mm256_set1_epi8(static_cast<char>(a.b[0]));
  const __m256i fb = _mm256_set1_epi8(static_cast<char>(b_or_a.b[0]));
  std::uint64_t carry = 1;  // c starts at a token boundary
  std::size_t at = 0;
  if (c.size() < 2 * kWord) {
    decided = 0;
    return 0;
  }
  __m256i lo = load_avx2(c.data(), 0, 0);
  __m256i hi = load_avx2(c.data(), 0, 1);
  std::uint64_t low = low_avx2(lo, hi);
  std::uint64_t first = first_avx2(lo, hi, fa, fb);
  __m256i odd = _mm256_or_si256(odd_avx2(lo), odd_avx2(hi));
  // The last word only shows where the tokens of the one before it end.
  for (; at + 2 * kWord <= c.size(); at += kWord) {
    const __m256i next_lo = load_avx2(c.data() + at, 1, 0);
    const __m256i next_hi = load_avx2(c.data() + at, 1, 1);
    const std::uint64_t next_low = low_avx2(next_lo, next_hi);
    if (_mm256_testz_si256(odd, odd) == 0 &&
        (at == 0 ? !only_lone_crs(c, at, bits_avx2(odd_avx2(lo), odd_avx2(hi)))
                 : unsafe_avx2(c.data() + at, lo, hi))) {
      break;
    }
    const std::uint64_t before = (low << 1) | carry;
    carry = low >> (kWord - 1);
    const std::uint64_t ends =
        (low >> na) | (next_low << (kWord - na)) | (low >> nb) | (next_low << (kWord - nb));
    for (std::uint64_t bits = before & first & ends; bits != 0; bits &= bits - 1) {
      const std::size_t p = at + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (const std::size_t end = whole_token_at(c, p, a, b); end != 0) return end;
    }
    lo = next_lo;
    hi = next_hi;
    low = next_low;
    first = first_avx2(lo, hi, fa, fb);
    odd = _mm256_or_si256(odd_avx2(lo), odd_avx2(hi));
  }
  decided = decided_before(c, at);
  return 0;
}
#endif

std::size_t sweep(Bytes c, const Needle& a, const Needle& b, ScanKernel kernel,
                  std::size_t& decided) {
#if defined(__SSE2__)
  if (kernel == ScanKernel::avx2 && a.n != 0) return sweep_avx2(c, a, b, decided);
  if (kernel == ScanKernel::avx2 && b.n != 0) return sweep_avx2(c, b, a, decided);
#endif
  return sweep_bitmaps(c, a, b, kernel, decided);
}

}  // namespace

ScanKernel best_scan_kernel() {
#if defined(__SSE2__)
  // The AVX2 sweep also shifts by variable counts with BMI2, which every AVX2 processor but a
  // few early ones has.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") ? ScanKernel::avx2
                                                                          : ScanKernel::sse2;
#else
  return ScanKernel::portable;
#endif
}

TokenVerdict next_token(const Text& koren, const Text& slovo, TokenFile& fd,
                        const AnalysisRules& rules) {
  Text dword{};
  const TokenFile::Read got = fd.read(dword);
  if (dword[0] == 0) return TokenVerdict::end;
  if (got == TokenFile::Read::too_long) return TokenVerdict::other;
  return ident(koren, dword, rules) || ident(slovo, dword, rules) ? TokenVerdict::match
                                                                  : TokenVerdict::other;
}

bool fast_scan_dictionary(const Text& koren, const Text& slovo, TokenFile& fd,
                          const AnalysisRules& rules, ScanKernel kernel) {
  const Needle a = needle_of(koren, rules);
  Needle b = needle_of(slovo, rules);
  if (b.n == a.n && b.b == a.b) b.n = 0;
  for (;;) {
    const Bytes c = fd.chunk();
    if (c.empty()) return false;
    std::size_t decided = 0;
    if (const std::size_t end = sweep(c, a, b, kernel, decided); end != 0) {
      fd.consume(end);
      return true;
    }
    if (decided != 0) {
      fd.consume(decided);
      continue;
    }
    // Where the sweep cannot go: byte by byte up to the last white space before an unsafe byte
    // or the end of the buffer.
    std::size_t e = safe_length(c);
    while (e > 0 && !white(c[e - 1])) {
      --e;
    }
    if (const std::size_t end = find_whole(c.first(e), a, b); end != 0) {
      fd.consume(end);
      return true;
    }
    fd.consume(e);
    if (e == c.size()) continue;
    // The token that runs past the buffer or holds a byte the search cannot take.
    if (const TokenVerdict v = next_token(koren, slovo, fd, rules); v != TokenVerdict::other)
      return v == TokenVerdict::match;
  }
}

bool scan_dictionary(const Text& koren, const Text& slovo, TokenFile& fd,
                     const AnalysisRules& rules) {
  return fast_scan_dictionary(koren, slovo, fd, rules);
}

bool plain_scan_dictionary(const Text& koren, const Text& slovo, TokenFile& fd,
                           const AnalysisRules& rules) {
  for (;;) {
    if (const TokenVerdict v = next_token(koren, slovo, fd, rules); v != TokenVerdict::other)
      return v == TokenVerdict::match;
  }
}

}  // namespace sc
