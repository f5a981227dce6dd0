// The rules of spellcheck and spellcheck-basic: every value in which the two programs differ, and
// those they share (the colours, the pause counter). The key loop and velmo read their values
// from here and nowhere else, and the word analysis only its own part, analysis.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/analysis_rules.h"

namespace sc {

struct Rules {
  // Name used in messages on standard error.
  std::string_view program;
  // Keys that end a word. A line feed after letters ends the word exactly when it is listed.
  std::string_view delimiters;
  // Enter (13) ends the word, the cursor goes back over its echo and a new line follows the
  // check; otherwise Enter is an ordinary letter.
  bool enter_ends_word;
  // A line feed as the first key of a word is dropped and its echo undone (cursor one row up);
  // otherwise it is handled like any other key.
  bool line_feed_first_dropped;
  // The delimiter is replaced by a space in slovo before velmo sees it; otherwise it stays as
  // typed.
  bool delimiter_as_space;
  // Text colour set at start-up, or none.
  std::optional<int> start_colour;
  // The cursor position is taken before each key (for Enter and the red rewrite).
  bool track_cursor;
  // Pause after every finished word.
  int word_pause_ms;
  // Pause on the third found word after a word not found.
  int found_pause_ms;
  // After a red word the delimiter, when it is not a space, is printed again.
  bool reprint_delimiter;
  // Case folding and the edge rules of root extraction.
  AnalysisRules analysis;

  // Shared by both programs.
  // The colour a word not found is rewritten in (red), and the one set after it (light grey).
  int not_found_colour = 4;
  int found_colour = 7;
  // The pause counter: set to count_start by a word not found; a found word finding it at
  // count_trigger takes the found pause; each found word counts it down.
  std::int16_t count_start = 3;
  std::int16_t count_trigger = 1;

  // True when the key ends a word.
  constexpr bool is_delimiter(unsigned char c) const {
    return c != 0 && delimiters.find(static_cast<char>(c)) != std::string_view::npos;
  }
};

// The same rules with none of their pauses; the pause counter still counts.
constexpr Rules without_pauses(Rules rules) {
  rules.word_pause_ms = 0;
  rules.found_pause_ms = 0;
  return rules;
}

// The rules of spellcheck; those of spellcheck-basic are in basic/basic_rules.h.
inline constexpr Rules kFullRules{
    .program = "spellcheck",
    .delimiters = std::string_view(" \r.,!?`:;*()-"),
    .enter_ends_word = true,
    .line_feed_first_dropped = true,
    .delimiter_as_space = true,
    .start_colour = 7,
    .track_cursor = true,
    .word_pause_ms = 500,
    .found_pause_ms = 5000,
    .reprint_delimiter = true,
    .analysis = {.fold_case = true, .sufics_none = -1, .keep_lone_prefix = false},
};

}  // namespace sc
