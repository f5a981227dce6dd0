// Suggestions for a word the checker rejects: words one or two edits away that the program's own
// verdict accepts, best first. No screen and no dictionary of its own: the caller's verdict
// decides what a word is, so every suggestion is one the checker would find.
//
// An edit is a letter dropped, added or replaced, or two neighbours swapped, over the letters of
// the word's script (Cyrillic, or Latin for a word without Cyrillic letters); the slips Russian
// writers make most (е/ё, unstressed о/а, е/и, и/я, а/я, a doubled or single consonant, a
// missing or extra ь or ъ, -тся/-ться, сч/щ, voiced for voiceless consonants) cost less than
// others, and so do neighbours on the ЙЦУКЕН (or QWERTY) keyboard. Words are ranked by cost, then
// by kind of edit, then by their bytes. Words two edits away are tried only while fewer than five
// are found, cheapest first, and only up to a fixed number of them, so the answer depends on the
// word alone, never on the machine's load.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "analysis/affix_table.h"
#include "analysis/analysis_rules.h"
#include "analysis/dictionary_index.h"
#include "analysis/text.h"

namespace sc {

// True when the checker finds the word (its letters, then a zero byte; CP866).
using Verdict = std::function<bool(const Text& word)>;

inline constexpr std::size_t kMaxSuggestions = 5;
// The most words two edits away judged for one word.
inline constexpr std::size_t kMaxSecondEdits = 2000;

// Up to five words for typed (CP866, ending at its first zero byte or line feed), best first,
// each accepted by verdict, each with the typed word's capitals (its first letter, or all its
// letters). Nothing for a word without letters, or one of 30 letters (no room for its end).
std::vector<Text> suggest(const Text& typed, const Verdict& verdict);

// The checker's verdict with the dictionary held in memory: some token equals the root the loaded
// affixes leave, or the whole word. It refers to the three; they must outlive it.
Verdict in_memory_verdict(const DictionaryIndex& index, const AffixTable& table,
                          const AnalysisRules& rules);

}  // namespace sc
