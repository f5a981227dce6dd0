#include "checker/lookup.h"

#include <cerrno>
#include <cstdint>

#include "analysis/dictionary_scan.h"
#include "analysis/rasbor.h"

namespace sc {

bool is_number(const Text& t) {
  std::size_t n = 0;
  while (n < t.size() && t[n] >= '0' && t[n] <= '9')
    ++n;
  return n > 0 && (n == t.size() || t[n] == 0 || t[n] == '\n');
}

bool ends_word(unsigned char c, const Rules& rules) {
  if (rules.delimiter_as_space) return c == ' ';
  return rules.is_delimiter(c);
}

Lookup lookup(Text& slovo, TokenFile& fd, TokenFile& fs, const Rules& rules,
              const RewindReport& report) {
  Lookup res;
  Text word{};
  std::int16_t n = 0;
  for (std::size_t j = 0; j < slovo.size(); ++j) {
    if (ends_word(slovo[j], rules)) {
      slovo[j] = 0;
      word[n] = '\n';
      res.looked_up = true;
      if (!fd.rewind()) {
        res.fd_errno = errno != 0 ? errno : EIO;
        if (report) report(res.fd_errno);
      }
      res.fs_errno = rasbor(word, n, fs, rules.analysis, report);
      res.koren = word;
      // A number is never misspelt, however long; the dictionary need not hold any.
      res.found = is_number(res.koren) || is_number(slovo) ||
                  scan_dictionary(res.koren, slovo, fd, rules.analysis);
      return res;
    }
    word[n] = slovo[j];
    ++n;
    // A line feed or a zero byte before the delimiter: the word is not looked up.
    if (slovo[j] == '\n' || slovo[j] == 0) break;
  }
  return res;
}

}  // namespace sc
