// The look-up decision for one finished word: root extraction and the dictionary scan. The
// console is only told of a failed rewind.
#pragma once

#include "analysis/affix_table.h"
#include "analysis/text.h"
#include "analysis/token_file.h"
#include "checker/rules.h"
#include "console/console.h"

namespace sc {

struct Lookup {
  // False when a zero byte or a line feed came before the word's delimiter (or no delimiter was
  // found): nothing was read and slovo is unchanged.
  bool looked_up = false;
  // The root or the whole word is a number, or some token of the dictionary equals the root or
  // the whole word.
  bool found = false;
  // The root the affixes left (zeros when not looked up).
  Text koren{};
};

// True when the text (up to its zero byte or line feed) is one or more digits 0-9 and nothing else.
bool is_number(const Text& t);

// True when the byte ends the word in slovo as the key loop leaves it for velmo: a space, or under
// rules that keep the delimiter as typed, any delimiter.
bool ends_word(unsigned char c, const Rules& rules);

// Looks up the word at the start of slovo, which ends at its first delimiter (ends_word). When
// it is looked up, the delimiter in slovo is replaced by a zero byte, fd and then fs are rewound,
// the root is extracted with the affixes of fs, and fd is scanned from its start. Each failed
// rewind is told to report's system-error report as "Fseek failed" at once, before any stream is
// read (a read may wait, on a FIFO), and the work goes on from wherever the stream stands; with
// report null it is told nowhere.
Lookup lookup(Text& slovo, TokenFile& fd, TokenFile& fs, const Rules& rules, Console* report);
// The same word and root from an affix table loaded once, without a verdict (found stays false):
// no stream is read or rewound. The caller judges koren and slovo, as by DictionaryIndex.
Lookup lookup(Text& slovo, const AffixTable& table, const Rules& rules);

}  // namespace sc
