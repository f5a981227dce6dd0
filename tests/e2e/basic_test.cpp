// spellcheck-basic in a real terminal, on the sample dictionary and affix file: what it shows
// differently from spellcheck.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

constexpr int kRed = 1;    // SGR 31
constexpr int kGrey = -1;  // light grey: the default foreground, SGR 39

TEST(SpellcheckBasic, CommaBelongsToTheWordAndIsRewrittenRed) {
  Tmux t;
  start_checker(t, "spellcheck-basic");
  t.send_text("кошка, ");
  ASSERT_TRUE(Tmux::wait_for([&] { return fg(t.cells(), 7, 3) == kRed; })) << t.screen_dump();
  ASSERT_TRUE(t.wait_for_cursor(8, 3)) << t.screen_dump();
  const auto cells = t.cells();
  EXPECT_EQ(row_text(cells, 3).substr(0, 7), U"кошка, ");
  for (int x = 1; x <= 7; ++x)
    EXPECT_EQ(fg(cells, x, 3), kRed) << x << "\n" << t.screen_dump();
}

TEST(SpellcheckBasic, EnterIsALetterOfTheWord) {
  Tmux t;
  start_checker(t, "spellcheck-basic");
  // к, о, Enter, т: one word, typed over itself from column 1 and never found.
  t.send_text("ко");
  t.send_keys({"Enter"});
  t.send_text("т ");
  ASSERT_TRUE(Tmux::wait_for([&] { return fg(t.cells(), 2, 3) == kRed; })) << t.screen_dump();
  ASSERT_TRUE(t.wait_for_cursor(3, 3)) << t.screen_dump();
  const auto cells = t.cells();
  EXPECT_EQ(row_text(cells, 3).substr(0, 3), U"т  ");
  EXPECT_EQ(fg(cells, 1, 3), kRed);
  EXPECT_EQ(fg(cells, 2, 3), kRed);
  EXPECT_EQ(row_text(cells, 4).find_first_not_of(U' '), std::u32string::npos);
}

TEST(SpellcheckBasic, DefaultColourBeforeTheFirstRedWordLightGreyAfterIt) {
  Tmux t;
  start_checker(t, "spellcheck-basic");
  t.send_text("кот собакку кот ");
  ASSERT_TRUE(t.wait_for_cursor(17, 3)) << t.screen_dump();
  ASSERT_TRUE(Tmux::wait_for([&] { return fg(t.cells(), 5, 3) == kRed; })) << t.screen_dump();
  const auto cells = t.cells();
  EXPECT_EQ(row_text(cells, 3).substr(0, 16), U"кот собакку кот ");
  for (int x = 1; x <= 4; ++x)
    EXPECT_EQ(fg(cells, x, 3), -1) << x;
  for (int x = 5; x <= 12; ++x)
    EXPECT_EQ(fg(cells, x, 3), kRed) << x;
  for (int x = 13; x <= 16; ++x)
    EXPECT_EQ(fg(cells, x, 3), kGrey) << x;
}

}  // namespace
}  // namespace sc::e2e
