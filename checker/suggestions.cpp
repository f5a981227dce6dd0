#include "checker/suggestions.h"

#include <string>

#include "checker/data_files.h"

namespace sc {

Suggestions::Suggestions(const DictionaryIndex& index, const AffixTable& table, const OwnWords& own,
                         const AnalysisRules& rules) {
  // A suggestion may come from the user's own words too.
  verdict_ = [dictionary = in_memory_verdict(index, table, rules), &own](const Text& word) {
    return dictionary(word) || own.contains(Text{}, word);
  };
  // The installed counts, whichever pair is used; without them, the cost of the edits alone.
  const std::string share = installed_data_dir();
  if (!share.empty()) counts_ = WordCounts::read(share + "/counts.dat");
}

std::vector<Text> Suggestions::operator()(const Text& word) const {
  return suggest(word, verdict_, counts_ ? &*counts_ : nullptr);
}

}  // namespace sc
