// The start-up questions to the terminal, where they must leave no trace: a terminal inside GNU
// screen (a terminal of its own between the program and tmux) shows nothing of them, and TERM=dumb
// is asked nothing, its cursor taken to be in column 1 of the last row. Either way the pane ends
// up as the virtual console after the same keys.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "checker/rules.h"
#include "console/cp866.h"
#include "console/virtual_console.h"
#include "tests/e2e/tmux.h"
#include "tests/reliability/pane_model.h"

namespace sc::e2e {
namespace {

constexpr int kWidth = 30;
constexpr int kHeight = 8;
constexpr const char* kKeys = "кот dog ";

struct Terminal {
  const char* name;
  const char* command;  // runs the program given as $0 in the pane, after clear
  int start_row;        // where the program takes the cursor to be
};

class StartQueries : public testing::TestWithParam<Terminal> {};

TEST_P(StartQueries, LeaveNoTrace) {
  const Terminal& terminal = GetParam();
  VirtualConsole con(kWidth, kHeight);
  con.place_cursor(1, terminal.start_row);
  con.type(cp866_from_utf8(kKeys));
  ASSERT_EQ(run_key_loop(con, kFullRules), kExitEndOfInput);

  Tmux tmux;
  copy_sample(tmux.dir());
  // Without it screen detaches when the pane goes and the program outlives the test.
  write_file(tmux.dir() / "screenrc", "autodetach off\n");
  tmux.start(kWidth, kHeight,
             std::string("clear; sh -c ") + shell_quote(terminal.command) + " " +
                 shell_quote(program("spellcheck").string()));
  const int row = std::min(terminal.start_row + 2, kHeight);
  ASSERT_TRUE(tmux.wait_for_cursor(1, row)) << tmux.screen_dump();
  tmux.send_text(kKeys);
  std::string diff;
  EXPECT_TRUE(Tmux::wait_for([&] { return (diff = differences(tmux, con)).empty(); }))
      << diff << tmux.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, StartQueries,
    testing::Values(Terminal{"GnuScreen", "exec screen -q -c screenrc \"$0\"", 1},
                    Terminal{"Dumb", "TERM=dumb exec \"$0\"", kHeight}),
    [](const testing::TestParamInfo<Terminal>& info) { return info.param.name; });

}  // namespace
}  // namespace sc::e2e
