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
}

std::int16_t AffixTable::first_with(unsigned char c) const {
  for (std::int16_t n = 0; n < o_; ++n) {
    if (row(n)[0] == c) return n;
  }
  return o_;
}

bool AffixTable::matches(RowRange rows, std::span<const unsigned char> pr,
                         const AnalysisRules& rules) const {
  // Most rows differ from pr in the first byte, where ident need not be asked.
  const unsigned char c = pr.empty() ? 0 : pr[0];
  const unsigned char first = rules.fold_case ? rud(c) : c;
  const bool ended = first == 0 || first == '\n';
  for (std::int16_t n = rows.first; n < rows.last && n < o_; ++n) {
    if (n >= 0 && !overlong(n) && (ended || row(n)[0] == first) && ident(pr, row(n), rules))
      return true;
  }
  return false;
}

}  // namespace sc
