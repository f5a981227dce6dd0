// Root extraction written again from the rules, for the targets to hold the real one against:
// the affix table from "spec.dat"'s tokens, the comparison rule and the four stages, each with
// the variables the rules name; and the dictionary's tokens the word check compares with. It
// shares no code with analysis/.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "tests/fuzz/support.h"

namespace sc::fuzz {

using Bytes = std::array<unsigned char, 30>;

inline Bytes text_bytes(std::string_view s, std::size_t max) {
  Bytes b{};
  std::memcpy(b.data(), s.data(), std::min(s.size(), max));
  return b;
}

struct ReferenceRasbor {
  bool basic = false;
  // The affix table: tokens of "spec.dat" up to the first beginning with "*", at most 80, cut to
  // 9 bytes; a longer one is known by its first byte but matches nothing.
  std::vector<Bytes> rows;
  std::vector<bool> overlong;

  // The table of a "spec.dat" under the rules of one program; the storage is kept.
  void load(std::string_view affixes, bool basic_rules) {
    static ReferenceTokens reference;
    basic = basic_rules;
    rows.clear();
    overlong.clear();
    for (const std::string_view t : reference.of(affixes)) {
      if (rows.size() == 80) break;
      rows.push_back(text_bytes(t, 9));
      overlong.push_back(t.size() > 9);
      if (t[0] == '*') break;
    }
  }

  unsigned char fold(unsigned char c) const { return basic ? c : reference_fold(c); }

  bool ident(const Bytes& word, const Bytes& dword) const {
    for (std::size_t i = 0; i < 30; ++i) {
      const bool word_ends = word[i] == 0 || word[i] == 10;
      if (word_ends && (dword[i] == 0 || dword[i] == 10)) return true;
      if (fold(word[i]) != dword[i]) return false;
    }
    return true;
  }

  // Rows from the first beginning with from up to, not including, the first beginning with to;
  // a missing marker stands after the last row.
  std::int16_t first_with(unsigned char c) const {
    for (std::size_t n = 0; n < rows.size(); ++n) {
      if (rows[n][0] == c) return static_cast<std::int16_t>(n);
    }
    return static_cast<std::int16_t>(rows.size());
  }
  bool matches(std::int16_t first, std::int16_t last, const Bytes& pr) const {
    for (std::int16_t n = first; n < last; ++n) {
      const auto k = static_cast<std::size_t>(n);
      if (!overlong[k] && ident(pr, rows[k])) return true;
    }
    return false;
  }

  // The root of word (its l letters, a line feed at l, zeros), in place.
  void rasbor(Bytes& word, std::int16_t l) const {
    const std::int16_t none = basic ? 0 : -1;
    const std::int16_t p1 = first_with('1'), p2 = first_with('2'), p3 = first_with('*');
    auto w = [&word](std::int16_t i) { return word[static_cast<std::size_t>(i)]; };
    Bytes pr{};
    std::int16_t prist = 0, begin = -1, end = 29, r = -1, okon = 0, ok = 0, suf = 0, sufics = 0;
    do {
      pr = {};
      std::int16_t ii = 0;
      prist = -1;
      for (std::int16_t i = static_cast<std::int16_t>(begin + 1); w(i) != 10; ++i) {
        pr[static_cast<std::size_t>(ii++)] = w(i);
        if (matches(0, p1, pr)) prist = r = i;
      }
      begin = prist;
    } while (prist != -1);
    prist = r;

    bool first = true;
    do {
      ok = 0;
      pr = {};
      if (first) okon = static_cast<std::int16_t>(l - 1);
      first = false;
      for (std::int16_t i = okon; i >= prist + 1; --i) {
        std::size_t ii = 0;
        for (std::int16_t j = i; j < end && w(j) != 10; ++j)
          pr[ii++] = w(j);
        if (matches(p2, p3, pr)) okon = ok = i;
      }
      end = okon;
      --okon;
    } while (ok != 0);

    if (end == 0) end = l;

    suf = end;
    do {
      sufics = none;
      pr = {};
      for (std::int16_t i = suf; i > prist; --i) {
        std::size_t ii = 0;
        for (std::int16_t j = i; j <= end; ++j)
          pr[ii++] = w(j);
        if (matches(p1, p2, pr)) suf = sufics = i;
      }
      if (sufics != none) {
        end = static_cast<std::int16_t>(sufics - 1);
        suf = static_cast<std::int16_t>(sufics - 1);
      }
    } while (sufics > none);

    if (basic && prist == 0) prist = -1;
    for (std::int16_t k = 0; k < 30; ++k) {
      const auto kk = static_cast<std::int16_t>(prist + 1 + k);
      word[static_cast<std::size_t>(k)] = kk <= end ? w(kk) : 0;
    }
  }
};

// The dictionary as the word check reads it: the tokens of "dict.dat" up to the first beginning
// with a zero byte; those longer than 29 bytes match nothing and are left out.
struct ReferenceDictionary {
  std::vector<Bytes> tokens;

  void load(std::string_view dict) {
    static ReferenceTokens reference;
    tokens.clear();
    for (const std::string_view t : reference.of(dict)) {
      if (t[0] == 0) break;
      if (t.size() <= 29) tokens.push_back(text_bytes(t, 29));
    }
  }

  // Some token equals the root of word (its l letters, a line feed, zeros) or the word itself
  // (its letters, zeros) under the affixes' comparison rule.
  bool holds(const ReferenceRasbor& affixes, const Bytes& root, const Bytes& word) const {
    return std::any_of(tokens.begin(), tokens.end(), [&](const Bytes& dword) {
      return affixes.ident(root, dword) || affixes.ident(word, dword);
    });
  }
};

}  // namespace sc::fuzz
