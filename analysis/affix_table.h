// The affix table of "spec.dat": prefixes, then the marker "1", suffixes, the marker "2",
// endings and the marker "*", each row one token. Markers are known by their first byte alone
// and take part in the comparisons of the section they open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "analysis/analysis_rules.h"
#include "analysis/text.h"
#include "analysis/token_file.h"

namespace sc {

inline constexpr std::int16_t kAffixRows = 80;
inline constexpr std::size_t kAffixRowSize = 10;
using AffixRow = std::array<unsigned char, kAffixRowSize>;

// Rows first up to, not including, last; empty when last is not above first.
struct RowRange {
  std::int16_t first = 0;
  std::int16_t last = 0;
};

class AffixTable {
 public:
  // Reads rows from where fs stands until a row beginning with "*" has been stored, the
  // content ends, or all 80 rows are full.
  void load(TokenFile& fs);

  // Number of rows loaded; row and overlong take n from 0 to size() - 1.
  std::int16_t size() const { return o_; }
  const AffixRow& row(std::int16_t n) const { return s_[static_cast<std::size_t>(n)]; }
  // A row whose token was longer than 9 bytes: it counts as a marker by its first byte but
  // matches nothing.
  bool overlong(std::int16_t n) const { return long_[static_cast<std::size_t>(n)]; }

  RowRange prefixes() const { return {0, one_}; }
  RowRange suffixes() const { return {one_, two_}; }
  RowRange endings() const { return {two_, star_}; }

  // True when ident(pr, row) holds for some row of rows.
  bool matches(RowRange rows, std::span<const unsigned char> pr, const AnalysisRules& rules) const;

 private:
  // The first loaded row beginning with c, or the number of rows loaded when there is none.
  std::int16_t first_with(unsigned char c) const;

  // matches walks only the rows beginning with pr's first byte: a chain per first byte (a line
  // feed under a zero), head_ by byte, next_ by row, -1 at the end; overlong rows stay out. On
  // it only rows of pr's length (up to a zero or a line feed, as ident ends) are compared.
  static std::size_t key(unsigned char c) { return c == kLineFeed ? 0 : c; }

  std::array<AffixRow, kAffixRows> s_{};
  std::array<bool, kAffixRows> long_{};
  std::array<std::int8_t, 256> head_{};
  std::array<std::int8_t, kAffixRows> next_{};
  std::array<std::int8_t, kAffixRows> length_{};
  std::int16_t o_ = 0;
  // The first rows beginning with "1", "2" and "*", or o_.
  std::int16_t one_ = 0;
  std::int16_t two_ = 0;
  std::int16_t star_ = 0;
};

}  // namespace sc
