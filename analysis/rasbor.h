// The comparison rule of every look-up and root extraction by the affixes of "spec.dat".
#pragma once

#include <cstdint>
#include <span>

#include "analysis/affix_table.h"
#include "analysis/analysis_rules.h"
#include "analysis/text.h"
#include "analysis/token_file.h"

namespace sc {

// Folds a capital Cyrillic letter (CP866) to its small letter; every other byte is unchanged.
unsigned char rud(unsigned char c);

// True when the typed text word equals the stored text dword. A zero byte and a line feed both
// end a text; at most 30 positions are compared; the typed side is folded when rules.fold_case.
bool ident(std::span<const unsigned char> word, std::span<const unsigned char> dword,
           const AnalysisRules& rules);

// Turns word (its letters, a line feed at index length, zeros after) into its root in place,
// with the affix table loaded afresh from the start of fs. False, with errno set, when fs cannot
// be rewound; the root is built all the same, from wherever the stream stood. A caller that must
// report the failure before fs is read rewinds fs itself and takes the table's overload.
[[nodiscard]] bool rasbor(Text& word, std::int16_t length, TokenFile& fs,
                          const AnalysisRules& rules);
// The same root from a table already loaded (no stream is read).
void rasbor(Text& word, std::int16_t length, const AffixTable& table, const AnalysisRules& rules);

}  // namespace sc
