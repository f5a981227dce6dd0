// The rules of spellcheck-basic, the earlier and smaller rule set.
#pragma once

#include "checker/rules.h"

namespace sc {

inline constexpr Rules kBasicRules{
    .program = "spellcheck-basic",
    .delimiters = std::string_view(" \n"),
    .enter_ends_word = false,
    .line_feed_first_dropped = false,
    .delimiter_as_space = false,
    .start_colour = std::nullopt,
    .track_cursor = false,
    .word_pause_ms = 0,
    .found_pause_ms = 10000,
    .reprint_delimiter = false,
    .analysis = {.fold_case = false, .sufics_none = 0, .keep_lone_prefix = true},
};

}  // namespace sc
