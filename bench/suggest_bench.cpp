// Suggestions for misspellings, one line each, with the time the engine took:
//
//   suggest-bench full|basic DICT AFFIXES [COUNTS] < PAIRS
//
// PAIRS: lines of a misspelling, a tab and the word meant (UTF-8); COUNTS: the word counts that
// rank suggestions of about the same cost (none: ranked by cost alone). Prints, per line:
//
//   misspelling <TAB> word meant <TAB> place <TAB> microseconds <TAB> suggestions
//
// place is where the word meant stands among the suggestions (1 to 5; 0: not among them); the
// suggestions are joined by ", ". The dictionary is held in memory as the checker's list and
// suggestion modes hold it; loading it is not timed.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/affix_table.h"
#include "analysis/dictionary_index.h"
#include "analysis/suggest.h"
#include "analysis/text.h"
#include "analysis/token_file.h"
#include "basic/basic_rules.h"
#include "checker/rules.h"
#include "console/cp866.h"

namespace sc {
namespace {

int run(int argc, char** argv) {
  if ((argc != 4 && argc != 5) ||
      (std::string_view(argv[1]) != "full" && std::string_view(argv[1]) != "basic")) {
    std::fprintf(stderr, "usage: suggest-bench full|basic DICT AFFIXES [COUNTS] < PAIRS\n");
    return 2;
  }
  const Rules& rules = std::string_view(argv[1]) == "full" ? kFullRules : kBasicRules;
  std::optional<TokenFile> fd = TokenFile::open(argv[2]);
  std::optional<TokenFile> fs = TokenFile::open(argv[3]);
  if (!fd || !fs) {
    std::fprintf(stderr, "suggest-bench: cannot open %s or %s\n", argv[2], argv[3]);
    return 1;
  }
  const std::optional<DictionaryIndex> index = DictionaryIndex::build(*fd);
  if (!index) {
    std::fprintf(stderr, "suggest-bench: cannot read %s\n", argv[2]);
    return 1;
  }
  AffixTable table;
  table.load(*fs);
  const Verdict verdict = in_memory_verdict(*index, table, rules.analysis);
  std::optional<WordCounts> counts;
  if (argc == 5 && !(counts = WordCounts::read(argv[4]))) {
    std::fprintf(stderr, "suggest-bench: cannot read %s\n", argv[4]);
    return 1;
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string typo = cp866_from_utf8(line.substr(0, tab));
    const std::string meant = cp866_from_utf8(line.substr(tab + 1));
    Text typed{};
    for (std::size_t i = 0; i < typo.size() && i < typed.size(); ++i)
      typed[i] = static_cast<unsigned char>(typo[i]);

    const auto start = std::chrono::steady_clock::now();
    const std::vector<Text> words = suggest(typed, verdict, counts ? &*counts : nullptr);
    const auto took = std::chrono::steady_clock::now() - start;

    std::size_t place = 0;
    std::string shown;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string w;
      for (const unsigned char c : words[i]) {
        if (c == 0) break;
        w.push_back(static_cast<char>(c));
      }
      if (w == meant && place == 0) place = i + 1;
      shown += (i == 0 ? "" : ", ") + utf8_from_cp866(w);
    }
    std::printf("%s\t%zu\t%.1f\t%s\n", line.c_str(), place,
                std::chrono::duration<double, std::micro>(took).count(), shown.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace sc

int main(int argc, char** argv) {
  return sc::run(argc, argv);
}
