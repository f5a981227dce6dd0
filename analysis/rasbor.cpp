#include "analysis/rasbor.h"

#include <algorithm>
#include <cerrno>

#include "analysis/affix_table.h"

namespace sc {

namespace {

constexpr unsigned char kLf = 10;
constexpr std::int16_t kLast = kTextSize - 1;  // index of a text's last byte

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
    if ((w == 0 || w == kLf) && (d == 0 || d == kLf)) return true;
    if ((rules.fold_case ? rud(w) : w) != d) return false;
  }
  return true;
}

int rasbor(Text& word, std::int16_t length, TokenFile& fs, const AnalysisRules& rules) {
  auto at = [&word](std::int16_t n) -> unsigned char& { return word[static_cast<std::size_t>(n)]; };
  Text pr{};
  std::int16_t i = 0;
  std::int16_t ii = 0;
  std::int16_t j = 0;

  std::int16_t ok = 0;
  std::int16_t prist = 0;
  std::int16_t okon = 0;
  std::int16_t suf = 0;
  std::int16_t begin = -1;
  std::int16_t end = kLast;
  std::int16_t r = -1;
  std::int16_t sufics = 0;

  // A word without its line feed is analysed as if the line feed stood just past the buffer.
  std::int16_t l = 0;
  while (l <= kLast && at(l) != kLf) {
    ++l;
  }

  // Load.
  int fresult = fs.rewind() ? 0 : errno;
  AffixTable s;
  s.load(fs);
  const RowRange prefixes = s.prefixes();
  const RowRange suffixes = s.suffixes();
  const RowRange endings = s.endings();

  // Prefixes, left to right, the longest at each place.
  do {
    pr.fill(0);
    ii = 0;
    prist = -1;
    for (i = begin + 1; i <= kLast && at(i) != kLf; ++i) {
      pr[static_cast<std::size_t>(ii)] = at(i);
      ++ii;
      if (s.matches(prefixes, pr, rules)) {
        prist = i;
        r = i;
      }
    }
    begin = prist;
  } while (prist != -1);
  prist = r;

  // Endings, right to left, the longest ending at the current right edge in each pass.
  bool first = true;
  do {
    ok = 0;
    pr.fill(0);
    if (first) okon = l - 1;
    first = false;
    for (i = okon; i >= prist + 1; --i) {
      for (j = i, ii = 0; j < end && j <= kLast && at(j) != kLf; ++j, ++ii) {
        pr[static_cast<std::size_t>(ii)] = at(j);
      }
      if (s.matches(endings, pr, rules)) {
        okon = i;
        ok = i;
      }
    }
    end = okon;
    --okon;
  } while (ok != 0);

  // Fallback: the endings reached the word's first letters, so none is stripped.
  if (end == 0) end = std::clamp<std::int16_t>(length, 0, kLast);

  // Suffixes, right to left, the longest ending at end in each pass.
  suf = end;
  do {
    sufics = rules.sufics_none;
    pr.fill(0);
    for (i = suf; i > prist; --i) {
      for (j = i, ii = 0; j <= end; ++j, ++ii) {
        pr[static_cast<std::size_t>(ii)] = at(j);
      }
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

  // Result.
  if (rules.keep_lone_prefix && prist == 0) prist = -1;
  for (std::int16_t k = 0; k <= kLast; ++k) {
    std::int16_t kk = prist + 1 + k;
    at(k) = kk <= end ? at(kk) : 0;
  }
  return fresult;
}

}  // namespace sc
