#include "analysis/affix_table.h"

#include "analysis/rasbor.h"

namespace sc {

void AffixTable::load(TokenFile& fs) {
  o_ = 0;
  while (o_ < kAffixRows) {
    auto& row = s_[static_cast<std::size_t>(o_)];
    TokenFile::Read got = fs.read(row);
    if (got == TokenFile::Read::none) break;
    long_[static_cast<std::size_t>(o_)] = got == TokenFile::Read::too_long;
    ++o_;
    if (row[0] == '*') break;
  }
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
  // the rows beginning with a zero or a line feed, both under key 0.
  const unsigned char c = pr.empty() ? 0 : pr[0];
  const unsigned char first = rules.fold_case ? rud(c) : c;
  for (std::int16_t n = head_[key(first)]; n >= 0 && n < rows.last && n < o_;
       n = next_[static_cast<std::size_t>(n)]) {
    if (n >= rows.first && ident(pr, row(n), rules)) return true;
  }
  return false;
}

}  // namespace sc
