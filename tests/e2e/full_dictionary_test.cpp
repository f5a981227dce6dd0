// spellcheck in a real terminal on the full dictionary, as `make run` starts it (in the build's
// share/spellcheck beside its bin/), and on a dictionary the builder adds a word to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/sentence.h"
#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

TEST(FullDictionary, EverydaySentenceShowsOnlyTheMisspeltWordRed) {
  const auto data = program("spellcheck").parent_path().parent_path() / "share" / "spellcheck";
  Tmux t;
  t.start(80, 25, "cd " + shell_quote(data.string()) + " && exec ../../bin/spellcheck");
  ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
  expect_only_red(t, kEverydaySentence, {U"сидила"}, 3);
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for_cursor(1, 4)) << t.screen_dump();
  // What readers never doubt: numbers, initials, abbreviations, "№", a lone quote, Latin words.
  expect_only_red(t, "Л. Н. Толстой, т. е. 5-й раз, № 10 в 2024 году. \"Привет!\" Google, email.",
                  {}, 4);
  t.send_keys({"C-c"});
  EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
}

// A word added with the builder while a checker runs in that directory is found at the next word:
// the file is appended to in place, and the checker reads it afresh for every word.
TEST(FullDictionary, WordAddedWhileTheCheckerRunsIsFoundAtTheNextWord) {
  Tmux t;
  start_checker(t, "spellcheck");
  t.send_text("Кощей ");
  ASSERT_TRUE(Tmux::wait_for([&] { return fg(t.cells(), 6, 3) == 1; })) << t.screen_dump();
  const std::string add = "'" SC_BUILD_DICT "' -q --add Кощей " + shell_quote(t.dir().string());
  ASSERT_EQ(std::system(add.c_str()), 0);
  t.send_text("Кощей ");
  ASSERT_TRUE(t.wait_for_cursor(13, 3)) << t.screen_dump();
  // The checker pauses after the word: its verdict is in once the next key is echoed.
  t.send_text("x");
  ASSERT_TRUE(t.wait_for_cursor(14, 3)) << t.screen_dump();
  const auto cells = t.cells();
  for (int x = 7; x <= 12; ++x)
    EXPECT_EQ(fg(cells, x, 3), -1) << "column " << x << "\n" << t.screen_dump();  // light grey
}

}  // namespace
}  // namespace sc::e2e
