// spellcheck in a real terminal on the full dictionary, as `make run` starts it: in the build's
// share/spellcheck beside its bin/.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sc::e2e
