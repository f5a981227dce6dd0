// Typing real Russian into a checker in tmux and reading back which words it marked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/tmux.h"

namespace sc::e2e {

// Everyday Russian with one misspelt word, "сидила".
inline constexpr std::string_view kEverydaySentence =
    "Вчера мы гуляли в парке, и я увидел красивую птицу. Она сидила на ветке.";

// Types text and a space into spellcheck running in t with the cursor at column 1 of row y, on
// one row, and waits until every word has been checked. Then expects the words of misspelt and
// the blank after each in red, as well as the blanks after punctuation (the empty words there
// are never found), and every other cell of the text in light grey.
void expect_only_red(Tmux& t, std::string_view text, const std::vector<std::u32string>& misspelt,
                     int y);

}  // namespace sc::e2e
