// spellcheck in a real terminal, on the sample dictionary and affix file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

constexpr int kRed = 1;    // SGR 31
constexpr int kGrey = -1;  // light grey: the default foreground, SGR 39

// Column and row (from 1) of the first occurrence of word on the pane, or nullopt.
std::optional<std::pair<int, int>> find_text(const std::vector<std::vector<PaneCell>>& cells,
                                             std::u32string_view word) {
  for (int y = 1; y <= static_cast<int>(cells.size()); ++y) {
    const std::size_t at = row_text(cells, y).find(word);
    if (at != std::u32string::npos) return std::pair{static_cast<int>(at) + 1, y};
  }
  return std::nullopt;
}

TEST(Spellcheck, SentenceWithOneMisspeltWordShowsExactlyThatWordRed) {
  Tmux t;
  start_checker(t, "spellcheck");
  t.send_text("я иду домой и вижу кошку и собакку ");
  const std::u32string line = U"я иду домой и вижу кошку и собакку";
  const int x0 = static_cast<int>(line.find(U"собакку")) + 1;
  const int x1 = static_cast<int>(line.size()) + 1;  // the red blank after it
  ASSERT_TRUE(Tmux::wait_for([&] { return fg(t.cells(), x1, 3) == kRed; })) << t.screen_dump();
  ASSERT_TRUE(t.wait_for_cursor(x1 + 1, 3)) << t.screen_dump();
  const auto cells = t.cells();
  EXPECT_EQ(row_text(cells, 3).substr(0, line.size()), line);
  for (int x = 1; x <= 80; ++x) {
    const int want = x >= x0 && x <= x1 ? kRed : x < x0 ? kGrey : -1;
    EXPECT_EQ(fg(cells, x, 3), want) << "column " << x << "\n" << t.screen_dump();
  }
}

TEST(Spellcheck, PunctuationIsPrintedAgainAndEnterStartsANewLine) {
  Tmux t;
  start_checker(t, "spellcheck");
  // Not found and ended by a full stop: red word, red blank, the stop one column further right.
  t.send_text("кошкка.");
  ASSERT_TRUE(t.wait_for_cursor(9, 3)) << t.screen_dump();
  // Not found and ended by Enter: red in place, then a new line.
  t.send_text("собакку");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for_cursor(1, 4)) << t.screen_dump();
  // Found and ended by Enter: left as typed.
  t.send_text("дом");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for_cursor(1, 5)) << t.screen_dump();
  t.send_text("кот,");
  ASSERT_TRUE(t.wait_for_cursor(5, 5)) << t.screen_dump();

  const auto cells = t.cells();
  EXPECT_EQ(row_text(cells, 3).substr(0, 16), U"кошкка .собакку ");
  for (int x = 1; x <= 7; ++x)
    EXPECT_EQ(fg(cells, x, 3), kRed) << x;
  EXPECT_EQ(fg(cells, 8, 3), -1);  // the stop keeps the colours of its cell
  for (int x = 9; x <= 16; ++x)
    EXPECT_EQ(fg(cells, x, 3), kRed) << x;
  EXPECT_EQ(row_text(cells, 4).substr(0, 4), U"дом ");
  for (int x = 1; x <= 3; ++x)
    EXPECT_EQ(fg(cells, x, 4), kGrey) << x;
  EXPECT_EQ(row_text(cells, 5).substr(0, 5), U"кот, ");
  for (int x = 1; x <= 4; ++x)
    EXPECT_EQ(fg(cells, x, 5), kGrey) << x;
}

TEST(Spellcheck, CtrlCEndsWithStatus3AndRestoresTheTerminal) {
  Tmux t;
  copy_sample(t.dir());
  t.start(80, 25,
          "stty -g > before; " + shell_quote(program("spellcheck").string()) +
              "; s=$?; stty -g > after; exit $s");
  ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
  t.send_text("кот собакк");
  ASSERT_TRUE(t.wait_for_cursor(11, 3)) << t.screen_dump();
  t.send_keys({"C-c"});
  EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
  EXPECT_EQ(read_file(t.dir() / "after"), read_file(t.dir() / "before"));
  EXPECT_NE(read_file(t.dir() / "before"), "");
  // The word being typed was not looked up: it keeps its colour. (The pane's notice of the
  // ended command may have scrolled the screen, so the word is looked for.)
  const auto cells = t.cells();
  const auto at = find_text(cells, U"собакк");
  ASSERT_TRUE(at) << t.screen_dump();
  for (int x = at->first; x < at->first + 6; ++x)
    EXPECT_EQ(fg(cells, x, at->second), kGrey) << x;
}

// In a KOI8-R terminal Cyrillic goes out and comes in as KOI8-R bytes: the pane shows the
// sentence typed, the misspelt word red.
TEST(Spellcheck, Koi8rTerminal) {
  Tmux t;
  copy_sample(t.dir());
  t.start(80, 25, in_koi8r_terminal(shell_quote(program("spellcheck").string())));
  ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
  ASSERT_EQ(read_file(t.dir() / "charmap"), "KOI8-R\n");
  t.send_text("кот собакку Ёж ");
  const std::u32string line = U"кот собакку Ёж";
  ASSERT_TRUE(t.wait_for_cursor(static_cast<int>(line.size()) + 2, 3)) << t.screen_dump();
  const auto cells = t.cells();
  EXPECT_EQ(row_text(cells, 3).substr(0, line.size()), line) << t.screen_dump();
  for (int x = 5; x <= 12; ++x)
    EXPECT_EQ(fg(cells, x, 3), kRed) << "column " << x << "\n" << t.screen_dump();
  for (int x = 1; x <= 4; ++x)
    EXPECT_EQ(fg(cells, x, 3), kGrey) << "column " << x << "\n" << t.screen_dump();
}

// Russian typography pasted shows the screen its plain form typed in ASCII gives.
TEST(Spellcheck, PastedTypographyShowsTheScreenOfItsPlainForm) {
  for (const std::string name : {"spellcheck", "spellcheck-basic"}) {
    SCOPED_TRACE(name);
    Tmux pasted;
    Tmux plain;
    start_checker(pasted, name);
    start_checker(plain, name);
    pasted.run({"set-buffer", "« Москва — столица »"});
    pasted.run({"paste-buffer", "-t", "e2e"});
    plain.send_text("\" Москва - столица \"");
    const std::size_t length = std::u32string_view(U"\" Москва - столица \"").size();
    // Both have taken every key (the cursor past the last one, whatever the rules rewrote).
    for (Tmux* t : {&pasted, &plain}) {
      ASSERT_TRUE(Tmux::wait_for([&] { return t->cursor().first > static_cast<int>(length); }))
          << t->screen_dump();
    }
    std::vector<std::vector<PaneCell>> want;
    const bool same = Tmux::wait_for([&] {
      want = plain.cells();
      return pasted.cells() == want && pasted.cursor() == plain.cursor();
    });
    EXPECT_TRUE(same) << "pasted:\n" << pasted.screen_dump() << "plain:\n" << plain.screen_dump();
    EXPECT_NE(row_text(want, 3).find(U"Москва"), std::u32string::npos) << plain.screen_dump();
  }
}

}  // namespace
}  // namespace sc::e2e
