// Suggestions for a word the checker rejects: words one or two edits away that the program's own
// verdict accepts, best first. No screen and no dictionary of its own: the caller's verdict
// decides what a word is, so every suggestion is one the checker would find.
//
// An edit is a letter dropped, added or replaced, or two neighbours swapped, over the letters of
// the word's script (Cyrillic, or Latin for a word without Cyrillic letters); the slips Russian
// writers make most (е/ё, unstressed о/а, е/и, и/я, а/я, a doubled or single consonant, a
// missing or extra ь or ъ, -тся/-ться, сч/щ, voiced for voiceless consonants) cost less than
// others, and so do neighbours on the ЙЦУКЕН (or QWERTY) keyboard. Words are ranked by cost, less
// a little for a word common in running text when word counts are given, then by kind of edit,
// then by their bytes. Words two edits away are tried only while fewer than five
// are found, cheapest first, and only up to a fixed number of them, so the answer depends on the
// word alone, never on the machine's load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// How often words occur in running text, to rank suggestions of about the same cost. Read from
// lines of a word in small letters (CP866), a space and its count; ё is counted as е.
class WordCounts {
 public:
  static WordCounts parse(std::string_view lines);
  // nullopt with errno set when the file cannot be read.
  static std::optional<WordCounts> read(const std::string& path);
  // The count of a word in small letters, 0 for one never seen.
  std::uint32_t count(std::string_view word) const;
  std::size_t size() const { return counts_.size(); }
  // The largest count.
  std::uint32_t most() const { return most_; }

 private:
  // Looked up by a view, with no copy of the word.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> counts_;
  std::uint32_t most_ = 0;
};

// Up to five words for typed (CP866, ending at its first zero byte or line feed), best first,
// each accepted by verdict, each with the typed word's capitals (its first letter, or all its
// letters), ranked with counts when given. Nothing for a word without letters, or one of 30
// letters (no room for its end).
std::vector<Text> suggest(const Text& typed, const Verdict& verdict,
                          const WordCounts* counts = nullptr);

// The checker's verdict with the dictionary held in memory: some token equals the root the loaded
// affixes leave, or the whole word. It refers to the three; they must outlive it.
Verdict in_memory_verdict(const DictionaryIndex& index, const AffixTable& table,
                          const AnalysisRules& rules);

}  // namespace sc
