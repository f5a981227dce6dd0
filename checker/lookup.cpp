#include "checker/lookup.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include "analysis/dictionary_scan.h"
#include "analysis/rasbor.h"

namespace sc {

bool is_number(const Text& t) {
  std::size_t n = 0;
  while (n < t.size() && t[n] >= '0' && t[n] <= '9')
    ++n;
  return n > 0 && (n == t.size() || t[n] == 0 || t[n] == kLineFeed);
}

bool ends_word(unsigned char c, const Rules& rules) {
  if (rules.delimiter_as_space) return c == ' ';
  return rules.is_delimiter(c);
}

namespace {

// The word as velmo forms it from slovo: its letters, a line feed, zeros, with its length; the
// delimiter in slovo replaced by a zero byte. Nothing when a zero byte or a line feed comes
// before the delimiter, or there is none: slovo is then unchanged.
std::optional<std::int16_t> form_word(Text& slovo, Text& word, const Rules& rules) {
  std::int16_t n = 0;
  for (std::size_t j = 0; j < slovo.size(); ++j) {
    if (ends_word(slovo[j], rules)) {
      slovo[j] = 0;
      word[n] = kLineFeed;
      return n;
    }
    word[n] = slovo[j];
    ++n;
    if (slovo[j] == kLineFeed || slovo[j] == 0) break;
  }
  return std::nullopt;
}

}  // namespace

Lookup lookup(Text& slovo, TokenFile& fd, TokenFile& fs, const Rules& rules, Console* report) {
  Lookup res;
  Text word{};
  const std::optional<std::int16_t> n = form_word(slovo, word, rules);
  if (!n) return res;
  res.looked_up = true;
  // rasbor's own rewind of fs would be told only after its table is read.
  for (TokenFile* f : {&fd, &fs}) {
    if (!f->rewind() && report) report->perror("Fseek failed", errno);
  }
  AffixTable table;
  table.load(fs);
  rasbor(word, *n, table, rules.analysis);
  res.koren = word;
  // A number is never misspelt, however long; the dictionary need not hold any.
  res.found = is_number(res.koren) || is_number(slovo) ||
              scan_dictionary(res.koren, slovo, fd, rules.analysis);
  return res;
}

Lookup lookup(Text& slovo, const AffixTable& table, const Rules& rules) {
  Lookup res;
  Text word{};
  const std::optional<std::int16_t> n = form_word(slovo, word, rules);
  if (!n) return res;
  res.looked_up = true;
  rasbor(word, *n, table, rules.analysis);
  res.koren = word;
  return res;
}

}  // namespace sc
