// Adding words to the user's own list: `--add WORD...`, and `--add WORD --like MODEL`, which adds
// every form that hunspell-ru's affix rules give the headword MODEL, made from WORD.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "checker/rules.h"

namespace sc {

// Where --like finds its rules and its expander.
struct LikeSources {
  std::string dic = "/usr/share/hunspell/ru_RU.dic";
  std::string aff = "/usr/share/hunspell/ru_RU.aff";
  std::string unmunch = "unmunch";  // looked up in PATH
};

// Appends each word, folded as the checker folds typed text, to the own list (own_words_path),
// making its folder when missing; one write a line under O_APPEND, so a reader never sees half a
// line. A word the dictionary pair or the list already knows is said so and not added. Returns 0
// when every word was added or known, 1 when one was refused (or a file failed), 2 when there is
// no list (HOME and XDG_DATA_HOME unset).
int add_words(const Rules& rules, std::span<const std::string_view> words);

// The forms of MODEL's rules applied to word, printed, then added as add_words adds them. 1 with
// a message naming what is missing when MODEL is no headword of sources.dic or a source cannot be
// read or started.
int add_like(const Rules& rules, std::string_view word, std::string_view model,
             const LikeSources& sources = {});

}  // namespace sc
