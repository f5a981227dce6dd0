/*
 * Checks how a spec file is split into prefix, suffix and ending rows, and how a text is matched
 * against them. Each test builds file content as a string, and load writes it to a temporary file
 * and reads it back through TokenFile into a table. The first test compares row ranges with
 * worked-out ones, the second looks at tokens around the length limit, and the last compares
 * matches with a plain walk over generated tables and texts.
 */
#include "analysis/affix_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/rasbor.h"
#include "checker/rules.h"
#include "scratch.h"

namespace sc {
namespace {

using test::TempDir;
using namespace std::string_literals;

// The three row ranges flattened into one value, each half-open, so that a case is compared and
// printed whole. The first prefix row has no field here and is printed as 0.
struct Ranges {
  std::int16_t size;
  std::int16_t prefixes_end, suffixes_first, suffixes_end, endings_first, endings_end;
  bool operator==(const Ranges&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ranges& r) {
  return os << "size " << r.size << " prefixes [0," << r.prefixes_end << ") suffixes ["
            << r.suffixes_first << ',' << r.suffixes_end << ") endings [" << r.endings_first << ','
            << r.endings_end << ')';
}

// The temporary directory and the file are gone when this returns, so the table must own its rows.
AffixTable load(const std::string& content) {
  TempDir dir;
  auto f = TokenFile::open(dir.write("spec.dat", content).c_str());
  AffixTable s;
  if (f) s.load(*f);
  return s;
}

Ranges ranges_of(const AffixTable& s) {
  return {s.size(),          s.prefixes().last, s.suffixes().first,
          s.suffixes().last, s.endings().first, s.endings().last};
}

// Each token is followed by a space, so a star appended to the result is a token of its own:
// tokens(2, "p") + "*" is "p0 p1 *".
std::string tokens(int n, const std::string& stem) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += stem + std::to_string(i) + ' ';
  return out;
}

TEST(AffixTable, RowRanges) {
  struct Case {
    const char* what;
    std::string content;
    Ranges expected;
  };
  // Markers take up rows, and a range starts at its marker's row. In the sample, "1" is row 4, "2"
  // row 9 and the star row 18, giving prefixes [0,4), suffixes [4,9), endings [9,18) and a size of
  // 19. A missing marker counts as standing at the table's size: without a 1, "p 2 e *" has
  // prefixes [0,4) and the reversed suffixes [4,1). At most 80 rows are kept, so a star that comes
  // as the 81st token is a missing one.
  const Case cases[] = {
      {"sample",
       "pre re un a\n1\nness ful ly er\n2\ns es ed ing a e y ya\n*\n",
       {19, 4, 4, 9, 9, 18}},
      {"markers only", "1 2 *", {3, 0, 0, 1, 1, 2}},
      {"markers by their first byte", "1x 2y *z ignored", {3, 0, 0, 1, 1, 2}},
      {"nothing after the star is read", "p 1 s 2 e * q 1 2 *", {6, 1, 1, 3, 3, 5}},
      {"empty file", "", {0, 0, 0, 0, 0, 0}},
      {"no star", "p 1 s 2 e", {5, 1, 1, 3, 3, 5}},
      {"no 1", "p 2 e *", {4, 4, 4, 1, 1, 3}},
      {"no 2", "p 1 s *", {4, 1, 1, 4, 4, 3}},
      {"no markers", "p q r", {3, 3, 3, 3, 3, 3}},
      {"2 before 1", "e 2 f 1 s *", {6, 3, 3, 1, 1, 5}},
      {"80 tokens and a star", tokens(79, "p") + "*", {80, 80, 80, 80, 80, 79}},
      {"81st token never read", tokens(80, "p") + "*", {80, 80, 80, 80, 80, 80}},
      {"many tokens", "1 2 " + tokens(300, "e"), {80, 0, 0, 1, 1, 80}},
      {"long markers", "pre 1234567890 ness 2xxxxxxxxxxxxx s *************", {6, 1, 1, 3, 3, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ranges_of(load(c.content)), c.expected) << c.what;
  }
}

// A token over 9 bytes keeps its first byte and never matches; a 9-byte token fits.
TEST(AffixTable, OverlongRowsMatchNothing) {
  // Tokens of 9, 10 and 11 bytes in rows 0 to 2, then the two markers in rows 3 and 4.
  AffixTable s = load("abcdefghi abcdefghij abcdefghijk 1 *");
  ASSERT_EQ(s.size(), 5);
  EXPECT_FALSE(s.overlong(0));
  EXPECT_TRUE(s.overlong(1));
  EXPECT_TRUE(s.overlong(2));
  EXPECT_FALSE(s.overlong(3));
  // The tenth byte must be zero in overlong rows too, so that reading a row as text ends inside
  // it.
  for (std::int16_t n = 0; n < s.size(); ++n)
    EXPECT_EQ(s.row(n)[9], 0) << n;

  // The array starts zeroed, so the text is ended by a zero byte without one being written.
  auto text = [](const std::string& t) {
    Text pr{};
    for (std::size_t i = 0; i < t.size(); ++i)
      pr[i] = static_cast<unsigned char>(t[i]);
    return pr;
  };
  EXPECT_TRUE(s.matches({0, 1}, text("abcdefghi"), kFullRules.analysis));
  // Rows 1 and 2 begin with the text's first byte, so a search by that byte reaches them. They
  // must fail against their first nine bytes as well as against their full spelling.
  EXPECT_FALSE(s.matches({1, 3}, text("abcdefghi"), kFullRules.analysis));
  EXPECT_FALSE(s.matches({1, 3}, text("abcdefghij"), kFullRules.analysis));
  EXPECT_FALSE(s.matches({1, 3}, text("abcdefghijk"), kFullRules.analysis));
  EXPECT_FALSE(s.matches({3, 0}, text("1"), kFullRules.analysis)) << "a reversed range is empty";
  // A marker's row is matched like any other row, which follows from the ranges including it.
  EXPECT_TRUE(s.matches({3, 4}, text("1"), kFullRules.analysis));
  EXPECT_FALSE(s.matches({3, 80}, text("x"), kFullRules.analysis)) << "rows past the loaded ones";
}

// matches walks only the rows beginning with pr's first byte; it must answer as a walk over every
// row of the range does, for any table the loader can build and any text.
TEST(AffixTable, MatchesAsEveryRowOfTheRange) {
  // The reference answer. It skips negative rows and stops at the loaded size, so ranges reaching
  // outside the table are valid input for matches as well.
  auto every_row = [](const AffixTable& s, RowRange rows, const Text& pr,
                      const AnalysisRules& rules) {
    for (std::int16_t n = rows.first; n < rows.last && n < s.size(); ++n) {
      if (n >= 0 && !s.overlong(n) && ident(pr, s.row(n), rules)) return true;
    }
    return false;
  };
  struct Case {
    const char* what;
    std::string alphabet;  // bytes of the generated files and texts, drawn evenly
    int max_token;         // longest token drawn, overlong from 10
  };
  // In CP866 these hold capital and small forms of the same letter, such as 0x80 and 0xA0 or 0xF0
  // and 0xF1, so rows and texts that differ only in case turn up often.
  const std::string letters = "ab\x80\xa0\x90\xb0\xe0\xf0\xf1";
  // An empty alphabet stands for all 256 byte values. The zero byte is added twice to be drawn
  // twice as often, and as a character, since a plain literal would end at it.
  const Case cases[] = {
      {"letters, no markers", letters, 4},
      {"letters and markers", letters + "12*", 4},
      {"zero bytes and line feeds", letters + "12*"s + '\0' + '\0' + '\n', 4},
      {"overlong rows", letters + "12*", 14},
      {"every byte", "", 12},
  };
  // The fixed seed makes each run draw the same cases, so a table and text number in a failure can
  // be found again. One generator serves every draw: adding or moving one changes all that follow,
  // the match counts checked at the end included.
  std::mt19937 rng(15);
  long compared = 0, matched = 0;
  for (const Case& c : cases) {
    auto byte = [&] {
      return c.alphabet.empty() ? static_cast<char>(rng() & 0xFF)
                                : c.alphabet[rng() % c.alphabet.size()];
    };
    for (int table = 0; table < 60; ++table) {
      std::string content;
      // Up to 89 tokens, so some files hold more than the 80 rows a table keeps.
      const int tokens = static_cast<int>(rng() % 90);
      for (int t = 0; t < tokens; ++t) {
        const int length = 1 + static_cast<int>(rng() % c.max_token);
        for (int i = 0; i < length; ++i)
          content += byte();
        content += rng() % 4 == 0 ? '\n' : ' ';
      }
      const AffixTable s = load(content);
      std::vector<RowRange> ranges = {s.prefixes(), s.suffixes(), s.endings(), {0, kAffixRows}};
      // Bounds run from -10 to 89, which yields negative, reversed and empty ranges and ones past
      // the last row.
      for (int r = 0; r < 4; ++r)
        ranges.push_back({static_cast<std::int16_t>(static_cast<int>(rng() % 100) - 10),
                          static_cast<std::int16_t>(static_cast<int>(rng() % 100) - 10)});
      for (int t = 0; t < 300; ++t) {
        Text pr{};
        // Random texts alone would seldom match, so about half start from a loaded row.
        if (s.size() > 0 && rng() % 2 == 0) {
          // A row itself, then maybe a byte changed, its case raised or its end moved.
          const AffixRow& row = s.row(static_cast<std::int16_t>(rng() % s.size()));
          std::copy(row.begin(), row.end(), pr.begin());
          // The position may lie beyond the row's end, where a change can leave the text reading
          // as before, or on the end itself, where a letter makes the text longer.
          const std::size_t at = rng() % kAffixRowSize;
          switch (rng() % 4) {
            case 0:
              pr[at] = static_cast<unsigned char>(byte());
              break;
            case 1:
              if (pr[at] >= 0xA0 && pr[at] < 0xB0) pr[at] -= 0x20;
              break;
            case 2:
              pr[at] = rng() % 2 ? kLineFeed : 0;
              break;
            default:
              break;
          }
        } else {
          // Lengths 0 to 5, so an empty text is tried too, ended by either of the two bytes that
          // end a text.
          const std::size_t length = rng() % 6;
          for (std::size_t i = 0; i < length; ++i)
            pr[i] = static_cast<unsigned char>(byte());
          pr[length] = rng() % 2 ? kLineFeed : 0;
        }
        // The same text is asked with and without folding; the other rules stay fixed.
        for (bool fold : {false, true}) {
          const AnalysisRules rules{
              .fold_case = fold, .sufics_none = -1, .keep_lone_prefix = false};
          for (RowRange rows : ranges) {
            const bool expected = every_row(s, rows, pr, rules);
            ASSERT_EQ(s.matches(rows, pr, rules), expected)
                << c.what << ", table " << table << ", text " << t << ", rows [" << rows.first
                << ',' << rows.last << "), fold " << fold;
            ++compared;
            matched += expected;
          }
        }
      }
    }
  }
  // The generated cases must reach both answers often, or the comparison proves little.
  EXPECT_GT(matched, compared / 20) << matched << " of " << compared;
  // With 5 cases, 60 tables, 300 texts, 2 fold settings and 8 ranges, 1,440,000 answers are
  // compared, so more than 72,000 and fewer than 720,000 must be matches. A change to the
  // alphabets or lengths can upset this balance.
  EXPECT_LT(matched, compared / 2) << matched << " of " << compared;
}

}  // namespace
}  // namespace sc
