// The rules of word analysis in which the two programs differ; ident, rasbor and the dictionary
// scan read nothing else of a program's rules.
#pragma once

#include <cstdint>

namespace sc {

struct AnalysisRules {
  // Capital Cyrillic letters of the typed side are folded to small ones before comparing.
  bool fold_case;
  // Value of sufics meaning "no suffix found in this pass".
  std::int16_t sufics_none;
  // A one-letter prefix standing alone at the start of the word stays in the root.
  bool keep_lone_prefix;
};

}  // namespace sc
