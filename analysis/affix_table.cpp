#include "analysis/affix_table.h"

#include <algorithm>
#include <cstring>

#include "analysis/rasbor.h"

namespace sc {

namespace {

// The length of a text, its bytes before the first zero or line feed, when it is shorter than a
// row; kAffixRowSize when it is not (no row's text is that long).
std::size_t short_length(std::span<const unsigned char> t) {
  const std::size_t most = std::min(t.size(), kAffixRowSize);
  if (most == 0) return 0;
  const void* zero = std::memchr(t.data(), 0, most);
  const std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - t.data()) : most;
  const void* lf = std::memchr(t.data(), kLineFeed, n);
  return lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - t.data()) : n;
}

}  // namespace

void AffixTable::load(TokenFile& fs) {
  o_ = 0;
  while (o_ < kAffixRows) {
    auto& row = s_[static_cast<std::size_t>(o_)];
    TokenFile::Read got = fs.read(row);
    if (got == TokenFile::Read::none) break;
    long_[static_cast<std::size_t>(o_)] = got == TokenFile::Read::too_long;
    length_[static_cast<std::size_t>(o_)] = static_cast<std::int8_t>(short_length(row));
    ++o_;
    if (row[0] == '*') break;
  }
  one_ = first_with('1');
  two_ = first_with('2');
  star_ = first_with('*');
  // Linked from the last row back, so that each chain runs in row order.
  head_.fill(-1);
  for (std::int16_t n = o_; n-- > 0;) {
    if (overlong(n)) continue;
    auto& head = head_[key(row(n)[0])];
    next_[static_cast<std::size_t>(n)] = head;
    head = static_cast<std::int8_t>(n);
  }
}

std::int16_t AffixTable::first_with(unsigned char c) const {
  for (std::int16_t n = 0; n < o_; ++n) {
    if (row(n)[0] == c) return n;
  }
  return o_;
}

bool AffixTable::matches(RowRange rows, std::span<const unsigned char> pr,
                         const AnalysisRules& rules) const {
  // ident fails at once where the first bytes differ (pr's folded); an ended pr matches just
  // the rows beginning with a zero or a line feed, both under key 0. A row's text, at most 9
  // bytes and ended, equals pr's only at the same length.
  const unsigned char c = pr.empty() ? 0 : pr[0];
  const unsigned char first = rules.fold_case ? rud(c) : c;
  std::size_t length = kAffixRowSize + 1;  // measured at the first row in range
  for (std::int16_t n = head_[key(first)]; n >= 0 && n < rows.last && n < o_;
       n = next_[static_cast<std::size_t>(n)]) {
    if (n < rows.first) continue;
    if (length > kAffixRowSize) length = short_length(pr);
    const auto k = static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(length_[k]) != length) continue;
    if (length == 0) return true;
    if (rules.fold_case ? ident(pr, row(n), rules)
                        : std::memcmp(pr.data(), row(n).data(), length) == 0)
      return true;
  }
  return false;
}

}  // namespace sc
