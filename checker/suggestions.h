// What --suggest offers for a word not found, in a list and on the kept row alike: the engine over
// the whole dictionary held in memory, with the user's own words, ranked by the installed word
// counts when there are any.
#pragma once

#include <optional>
#include <vector>

#include "analysis/affix_table.h"
#include "analysis/dictionary_index.h"
#include "analysis/suggest.h"
#include "analysis/text.h"
#include "checker/own_words.h"

namespace sc {

class Suggestions {
 public:
  // Refers to index, table and own, which must outlive it.
  Suggestions(const DictionaryIndex& index, const AffixTable& table, const OwnWords& own,
              const AnalysisRules& rules);
  Suggestions(const Suggestions&) = delete;
  Suggestions& operator=(const Suggestions&) = delete;

  // Up to five words for the typed word, best first.
  std::vector<Text> operator()(const Text& word) const;

 private:
  Verdict verdict_;
  std::optional<WordCounts> counts_;
};

}  // namespace sc
