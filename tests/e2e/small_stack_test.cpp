// Both programs on a small stack: the token readers' buffers are on the heap, so a stack of
// 256 KiB is enough to start, check words and end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

constexpr int kRed = 1;  // SGR 31

class SmallStack : public testing::TestWithParam<const char*> {};

TEST_P(SmallStack, StartsChecksAndEnds) {
  Tmux t;
  copy_sample(t.dir());
  // Without the limit in effect the program does not start at all.
  t.start(80, 25, "ulimit -s 256 && exec " + shell_quote(program(GetParam()).string()));
  ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
  t.send_text("кот собакку ");
  ASSERT_TRUE(Tmux::wait_for([&] { return fg(t.cells(), 11, 3) == kRed; })) << t.screen_dump();
  ASSERT_TRUE(t.wait_for_cursor(13, 3)) << t.screen_dump();
  const auto cells = t.cells();
  EXPECT_EQ(row_text(cells, 3).substr(0, 12), U"кот собакку ");
  for (int x = 1; x <= 3; ++x)
    EXPECT_NE(fg(cells, x, 3), kRed) << "кот is found, column " << x;
  for (int x = 5; x <= 11; ++x)
    EXPECT_EQ(fg(cells, x, 3), kRed) << "собакку is not, column " << x;
  t.send_keys({"C-c"});
  EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Programs, SmallStack, testing::Values("spellcheck", "spellcheck-basic"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name == "spellcheck" ? std::string("Full") : std::string("Basic");
                         });

}  // namespace
}  // namespace sc::e2e
