// The look-up decision for one finished word, without any console: root extraction and the
// dictionary scan.
#pragma once

#include "analysis/affix_table.h"
#include "analysis/text.h"
#include "analysis/token_file.h"
#include "checker/rules.h"

namespace sc {

struct Lookup {
  // False when a zero byte or a line feed came before the word's delimiter (or no delimiter was
  // found): nothing was read and slovo is unchanged.
  bool looked_up = false;
  // Some token of the dictionary equals the root or the whole word.
  bool found = false;
  // The root the affixes left (zeros when not looked up).
  Text koren{};
  // errno of a failed rewind of fd (the dictionary, rewound first) and of fs (the affix file,
  // rewound by rasbor); 0 when the rewind worked. Each is also told to the report at its rewind.
  int fd_errno = 0;
  int fs_errno = 0;
};

// True when the byte ends the word in slovo as the key loop leaves it for velmo: a space, or under
// rules that keep the delimiter as typed, any delimiter.
bool ends_word(unsigned char c, const Rules& rules);

// Looks up the word at the start of slovo, which ends at its first delimiter (ends_word). When
// it is looked up, the delimiter in slovo is replaced by a zero byte, fd is rewound, the root is
// extracted with the affixes of fs, and fd is scanned from its start. A failed rewind goes to
// report at once, before the work that reads the stream, and into the result; the work goes on
// from wherever the stream stands.
Lookup lookup(Text& slovo, TokenFile& fd, TokenFile& fs, const Rules& rules,
              const RewindReport& report = {});
// The same word and root from an affix table loaded once, without a verdict (found stays false):
// no stream is read or rewound. The caller judges koren and slovo, as by DictionaryIndex.
Lookup lookup(Text& slovo, const AffixTable& table, const Rules& rules);

}  // namespace sc
