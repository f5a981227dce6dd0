// Suggestions in lists: spellcheck --list --suggest on files of slips, and the verdict the
// suggestions pass, which must be the checker's own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/affix_table.h"
#include "analysis/dictionary_index.h"
#include "analysis/suggest.h"
#include "basic/basic_rules.h"
#include "checker/lookup.h"
#include "checker/rules.h"
#include "tests/checker/checker_fixture.h"

namespace sc::test {
namespace {

constexpr std::string_view kDictionary = "спасибо за подарок это обязательно\n";

struct ListCase {
  const char* binary;
  std::vector<std::string> args;
  std::string expected;
};

TEST(ListSuggest, AppendsTheSuggestionsToEachLine) {
  DataDir data(kDictionary, "*\n");
  data.dir().write("slips.txt", "спосибо за подарок, это обезательно\nъъъъ Спосибо\n");
  const std::vector<ListCase> cases = {
      {SPELLCHECK_BIN,
       {"--list", "--suggest", "slips.txt"},
       "slips.txt:1:1: спосибо -> спасибо\n"
       "slips.txt:1:25: обезательно -> обязательно\n"
       "slips.txt:2:1: ъъъъ\n"
       "slips.txt:2:6: Спосибо -> Спасибо\n"},
      // Without the option the lines are as they were.
      {SPELLCHECK_BIN,
       {"--list", "slips.txt"},
       "slips.txt:1:1: спосибо\nslips.txt:1:25: обезательно\nslips.txt:2:1: ъъъъ\n"
       "slips.txt:2:6: Спосибо\n"},
#ifdef SPELLCHECK_BASIC_BIN
      // Under the basic rules the comma is part of the word; the line break is a letter, so the
      // last word never ends.
      {SPELLCHECK_BASIC_BIN,
       {"--list", "--suggest", "slips.txt"},
       "slips.txt:1:1: спосибо -> спасибо\nslips.txt:1:12: подарок, -> подарок\n"
       "slips.txt:1:25: обезательно ъъъъ\n"},
#endif
  };
  for (const ListCase& c : cases) {
    const ProgramRun run = run_program(c.binary, c.args, {.dir = data.path()});
    EXPECT_EQ(run.status, 1) << c.binary << " " << run.err;
    EXPECT_EQ(run.out, c.expected) << c.binary << " " << c.args[1];
  }
}

// The words of the dictionary, each with every one-letter change of a few kinds and its
// capitals, judged by the engine's verdict and by the key loop's look-up.
// Of two words as far from the slip, the commoner comes first by the installed word counts
// (нужно is far commoner than нежно in running text), though нежно comes first by its bytes.
TEST(ListSuggest, TheCommonerOfEqualWordsFirst) {
  DataDir data("нежно нужно\n", "*\n");
  data.dir().write("slips.txt", "ныжно\n");
  const ProgramRun run =
      run_program(SPELLCHECK_BIN, {"--list", "--suggest", "slips.txt"}, {.dir = data.path()});
  EXPECT_EQ(run.out, "slips.txt:1:1: ныжно -> нужно, нежно\n") << run.err;
}

TEST(ListSuggest, VerdictIsTheLookUpOfTheKeyLoop) {
  DataDir data("кот коты котов пере ход переход\ncat cats walk\n");
  for (const Rules* rules : {&kFullRules, &kBasicRules}) {
    CheckerState st = data.open();
    const std::optional<DictionaryIndex> index = DictionaryIndex::build(st.fd);
    ASSERT_TRUE(index);
    AffixTable table;
    table.load(st.fs);
    const Verdict verdict = in_memory_verdict(*index, table, rules->analysis);
    std::vector<std::string> words;
    for (const char* w :
         {"кот", "коты", "Коты", "КОТОВ", "переход", "перекот", "uncats", "walked", "prewalks",
          "cat", "Cat", "acat", "котa", "ход", "ходы", "пере", "к", "a", "s"}) {
      const std::string b = cp866(w);
      words.push_back(b);
      for (std::size_t i = 0; i < b.size(); ++i) {
        words.push_back(b.substr(0, i) + b.substr(i + 1));
        words.push_back(b.substr(0, i) + "s" + b.substr(i));
      }
    }
    for (const std::string& w : words) {
      Text letters{};
      Text slovo{};
      for (std::size_t i = 0; i < w.size(); ++i)
        letters[i] = slovo[i] = static_cast<unsigned char>(w[i]);
      slovo[w.size()] = ' ';
      const Lookup res = lookup(slovo, table, *rules);
      ASSERT_TRUE(res.looked_up) << w;
      EXPECT_EQ(verdict(letters), index->contains(res.koren, slovo, rules->analysis))
          << w << (rules == &kFullRules ? " full" : " basic");
    }
  }
}

}  // namespace
}  // namespace sc::test
