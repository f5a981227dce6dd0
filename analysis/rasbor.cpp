#include "analysis/rasbor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "analysis/affix_table.h"

namespace sc {

namespace {

constexpr std::int16_t kLast = kTextSize - 1;  // index of a text's last byte

// Byte n of a text; n is never negative where the stages take one.
unsigned char& at(Text& t, std::int16_t n) {
  return t[static_cast<std::size_t>(n)];
}
unsigned char at(const Text& t, std::int16_t n) {
  return t[static_cast<std::size_t>(n)];
}

// The index of the word's line feed; a word without one is analysed as if it stood just past the
// buffer.
std::int16_t line_feed_of(const Text& word) {
  std::int16_t l = 0;
  while (l <= kLast && at(word, l) != kLineFeed) {
    ++l;
  }
  return l;
}

// word[from] up to, not including, word[to] copied to the start of pr; nothing when to is not
// above from. to is never past the buffer.
void copy(const Text& word, std::int16_t from, std::int16_t to, Text& pr) {
  if (to > from) {
    std::memcpy(pr.data(), word.data() + from, static_cast<std::size_t>(to - from));
  }
}

// Prefix stage: prefixes, left to right, the longest at each place; each pass starts after the
// last prefix found. Returns prist, the index of the last character of the prefixes (-1: none).
std::int16_t prefix_stage(const Text& word, const AffixTable& s, const AnalysisRules& rules) {
  const RowRange prefixes = s.prefixes();
  Text pr{};
  std::int16_t prist = -1;
  std::int16_t begin = -1;
  std::int16_t r = -1;
  do {
    pr.fill(0);
    std::int16_t ii = 0;
    prist = -1;
    for (std::int16_t i = begin + 1; i <= kLast && at(word, i) != kLineFeed; ++i) {
      at(pr, ii) = at(word, i);
      ++ii;
      if (s.matches(prefixes, pr, rules)) {
        prist = i;
        r = i;
      }
    }
    begin = prist;
  } while (prist != -1);
  prist = r;
  return prist;
}

// Ending stage: endings, right to left, the longest ending at the current right edge in each
// pass, none reaching into the prefixes; l is the index of the line feed. Returns end, the index
// of the last character before the leftmost ending stripped (l - 1 when none was), or 0.
std::int16_t ending_stage(const Text& word, std::int16_t l, std::int16_t prist, const AffixTable& s,
                          const AnalysisRules& rules) {
  const RowRange endings = s.endings();
  Text pr{};
  std::int16_t end = kLast;
  std::int16_t okon = l - 1;  // the first pass starts at the last letter
  std::int16_t ok = 0;
  do {
    ok = 0;
    pr.fill(0);
    for (std::int16_t i = okon; i >= prist + 1; --i) {
      // word[i] up to end or the line feed l (the buffer's end when there is none), which i is
      // always before; each copy is longer than the last, so pr needs no clearing in between.
      copy(word, i, std::min(end, l), pr);
      if (s.matches(endings, pr, rules)) {
        okon = i;
        ok = i;
      }
    }
    end = okon;
    --okon;
  } while (ok != 0);
  return end;
}

// Fallback: the endings reached the word's first letters (end is 0), so none is stripped and the
// stages after work on the whole word up to its line feed.
std::int16_t fallback(std::int16_t end, std::int16_t length) {
  if (end == 0) end = std::clamp<std::int16_t>(length, 0, kLast);
  return end;
}

// Suffix stage: suffixes, right to left, the longest ending at end in each pass, none reaching
// into the prefixes; the stage ends at a pass that finds none. With a sufics_none of 0 a longest
// match at index 0 counts as none: it strips nothing and ends the stage. Returns the new end.
std::int16_t suffix_stage(const Text& word, std::int16_t prist, std::int16_t end,
                          const AffixTable& s, const AnalysisRules& rules) {
  const RowRange suffixes = s.suffixes();
  Text pr{};
  std::int16_t suf = end;
  std::int16_t sufics = 0;
  do {
    sufics = rules.sufics_none;
    pr.fill(0);
    for (std::int16_t i = suf; i > prist; --i) {
      copy(word, i, static_cast<std::int16_t>(end + 1), pr);
      if (s.matches(suffixes, pr, rules)) {
        suf = i;
        sufics = i;
      }
    }
    if (sufics != rules.sufics_none) {
      end = sufics - 1;
      suf = sufics - 1;
    }
  } while (sufics > rules.sufics_none);
  return end;
}

// Result: word[prist + 1] through word[end] moved to the start of word, zeros after. Under
// rules.keep_lone_prefix a prist of 0, a lone one-letter prefix at the start, stays in the root.
void result(Text& word, std::int16_t prist, std::int16_t end, const AnalysisRules& rules) {
  if (rules.keep_lone_prefix && prist == 0) prist = -1;
  for (std::int16_t k = 0; k <= kLast; ++k) {
    const std::int16_t kk = prist + 1 + k;
    at(word, k) = kk <= end ? at(word, kk) : 0;
  }
}

}  // namespace

unsigned char rud(unsigned char c) {
  if (c >= 0x80 && c <= 0x8F) return static_cast<unsigned char>(c + 0x20);
  if (c >= 0x90 && c <= 0x9F) return static_cast<unsigned char>(c + 0x50);
  if (c == 0xF0) return 0xF1;
  return c;
}

bool ident(std::span<const unsigned char> word, std::span<const unsigned char> dword,
           const AnalysisRules& rules) {
  for (std::size_t i = 0; i < kTextSize; ++i) {
    // Past the end of a shorter buffer the text has ended.
    unsigned char w = i < word.size() ? word[i] : 0;
    unsigned char d = i < dword.size() ? dword[i] : 0;
    if ((w == 0 || w == kLineFeed) && (d == 0 || d == kLineFeed)) return true;
    if ((rules.fold_case ? rud(w) : w) != d) return false;
  }
  return true;
}

void rasbor(Text& word, std::int16_t length, const AffixTable& s, const AnalysisRules& rules) {
  const std::int16_t prist = prefix_stage(word, s, rules);
  std::int16_t end = ending_stage(word, line_feed_of(word), prist, s, rules);
  end = fallback(end, length);
  end = suffix_stage(word, prist, end, s, rules);
  result(word, prist, end, rules);
}

bool rasbor(Text& word, std::int16_t length, TokenFile& fs, const AnalysisRules& rules) {
  // Load: the table read afresh from the start of fs, or from wherever fs stands when it cannot
  // be rewound.
  const bool fresult = fs.rewind();
  const int err = errno;
  AffixTable s;
  s.load(fs);
  rasbor(word, length, s, rules);
  errno = err;
  return fresult;
}

}  // namespace sc
