/*
 * Checks the letter folding of rud by itself, then ident, which compares a typed text with a
 * stored one. Each pair in the main table is compared under both the full and the basic rules,
 * since folding applies to the typed side under the full rules only. The last test passes buffers
 * shorter than the compared length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/rasbor.h"
#include "basic/basic_rules.h"
#include "scratch.h"

namespace sc {
namespace {

using test::cp866;
using namespace std::string_literals;

TEST(Rud, FoldsCyrillicCapitalsOnly) {
  struct Case {
    unsigned char in, out;
  };
  // Both ends of each range are tried because the shift differs: 0x80 to 0x8F move up by 0x20
  // (0x85 gives 0xA5), 0x90 to 0x9F by 0x50 (0x9F gives 0xEF).
  for (Case c : {Case{0x80, 0xA0}, Case{0x85, 0xA5}, Case{0x8F, 0xAF}, Case{0x90, 0xE0},
                 Case{0x9F, 0xEF}, Case{0xF0, 0xF1}}) {
    EXPECT_EQ(rud(c.in), c.out) << int(c.in);
  }
  // The counter is an int so that it can reach 256 and end the loop; an unsigned char would wrap
  // to 0.
  for (int c = 0; c < 256; ++c) {
    if ((c >= 0x80 && c <= 0x9F) || c == 0xF0) continue;
    EXPECT_EQ(rud(static_cast<unsigned char>(c)), c) << c;
  }
}

// Keeps embedded zero bytes and adds no terminator, so the buffer ends exactly where the string
// does.
std::vector<unsigned char> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// word is the typed side, dword the stored one; full and basic are the verdicts expected under
// each rule set.
struct IdentCase {
  const char* what;
  std::string word, dword;
  bool full, basic;
};

TEST(Ident, Table) {
  const std::string a30(30, 'a');
  const IdentCase cases[] = {
      {"equal, zero-ended", "cat\0"s, "cat\0"s, true, true},
      {"line feed ends the typed text", "cat\n"s, "cat\0"s, true, true},
      {"line feed ends the stored text", "cat\0"s, "cat\n"s, true, true},
      {"both line feeds", "cat\n"s, "cat\n"s, true, true},
      {"typed text shorter", "ca\0"s, "cat\0"s, false, false},
      {"stored text shorter", "cat\0"s, "ca\0"s, false, false},
      {"different letter", "cot\0"s, "cat\0"s, false, false},
      {"empty vs non-empty", "\0"s, "a\0"s, false, false},
      {"line feed vs non-empty", "\n"s, "a\0"s, false, false},
      {"non-empty vs empty", "a\0"s, "\0"s, false, false},
      {"empty vs empty", "\0"s, "\0"s, true, true},
      {"30 positions without terminator", a30, a30, true, true},
      {"difference at the 30th position", a30, std::string(29, 'a') + "b", false, false},
      {"only 30 positions count", a30 + "x", a30 + "y", true, true},
      {"Cyrillic capitals typed", cp866("КОТ") + '\0', cp866("кот") + '\0', true, false},
      {"Cyrillic capitals of both halves", cp866("ПРЯ") + '\0', cp866("пря") + '\0', true, false},
      {"capital Yo typed", cp866("Ё") + '\0', cp866("ё") + '\0', true, false},
      {"capitals stored: only unfolded capitals match", cp866("КОТ") + '\0', cp866("КОТ") + '\0',
       false, true},
      {"stored side never folded", cp866("кот") + '\0', cp866("КОТ") + '\0', false, false},
      {"stored capital Yo", cp866("ё") + '\0', cp866("Ё") + '\0', false, false},
      {"Latin capitals never fold", "CAT\0"s, "cat\0"s, false, false},
      {"Latin small vs capital", "cat\0"s, "CAT\0"s, false, false},
  };
  for (const IdentCase& c : cases) {
    auto w = bytes(c.word);
    auto d = bytes(c.dword);
    // Typed 0x8A folds to 0xAA here, so it no longer equals a stored 0x8A, even though the raw
    // bytes agree.
    EXPECT_EQ(ident(w, d, kFullRules.analysis), c.full) << c.what << " (full)";
    EXPECT_EQ(ident(w, d, kBasicRules.analysis), c.basic) << c.what << " (basic)";
  }
}

// Positions past the end of either buffer read as a zero byte: nothing past a span is touched.
TEST(Ident, ShortBuffersEndTheirText) {
  struct Case {
    std::string word, dword;
    bool equal;
  };
  // With "abc" against "abcd", position 3 reads as zero against 'd', so the texts differ.
  const Case cases[] = {
      {"abc", "abc", true},   {"abc", "abcd", false},
      {"abcd", "abc", false}, {"", "", true},
      {"", "a", false},       {"a", "", false},
      {"abc\n", "abc", true}, {std::string(10, 'q'), std::string(10, 'q'), true},
  };
  for (const Case& c : cases) {
    auto w = bytes(c.word);
    auto d = bytes(c.dword);
    EXPECT_EQ(ident(w, d, kFullRules.analysis), c.equal)
        << '"' << c.word << "\" vs \"" << c.dword << '"';
  }
}

}  // namespace
}  // namespace sc
