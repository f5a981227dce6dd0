// A slow link: the terminal's replies to the start-up cursor query reach the checker late (300 ms
// and 2 s, through a delaying proxy), while keys typed before the start are already waiting,
// Enter and a wrap at the right edge among them. The report is no key, and the screen ends up
// exactly as on a fast terminal: as the virtual console shows after the same keys.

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

constexpr int kWidth = 20;
constexpr int kHeight = 8;

// Found, not found and ended by Enter, found, a word that runs past the right edge (not found),
// found: no third found word after a miss, so no long pause.
constexpr const char* kKeys = "кот dog\rкот qwertyuiopasdfgh кот ";

class LateReport : public testing::TestWithParam<int> {};

// The fast terminal after clear: the screen of a virtual console, the cursor at the top left.
void run_fast(VirtualConsole& con, const std::string& utf8_keys) {
  con.type(cp866_from_utf8(utf8_keys));
  ASSERT_EQ(run_key_loop(con, kFullRules), kExitEndOfInput);
}

TEST_P(LateReport, ScreenIsAsOnAFastTerminal) {
  VirtualConsole fast(kWidth, kHeight);
  ASSERT_NO_FATAL_FAILURE(run_fast(fast, kKeys));
  ASSERT_NE(fast.row(3).find("dog"), std::string::npos);
  ASSERT_EQ(fast.cell(5, 3).attr.fg, 4) << "dog must be marked";
  ASSERT_EQ(fast.cell(1, 3).attr.fg, 7) << "кот must be found";
  // One key more, typed once the screen is there: it comes through the link after the report.
  VirtualConsole after(kWidth, kHeight);
  ASSERT_NO_FATAL_FAILURE(run_fast(after, std::string(kKeys) + "ж"));

  Tmux tmux;
  copy_sample(tmux.dir());
  write_file(tmux.dir() / "keys", kKeys);
  tmux.start(kWidth, kHeight,
             "clear; exec " + shell_quote(program("delay_proxy").string()) + " " +
                 std::to_string(GetParam()) + " keys " +
                 shell_quote(program("spellcheck").string()));
  std::string diff;
  ASSERT_TRUE(Tmux::wait_for([&] { return (diff = differences(tmux, fast)).empty(); }, 60s))
      << diff << tmux.screen_dump();
  // Were the report taken for keys, they would come before this one.
  tmux.send_text("ж");
  EXPECT_TRUE(Tmux::wait_for([&] { return (diff = differences(tmux, after)).empty(); }, 60s))
      << diff << tmux.screen_dump();
  tmux.send_keys({"C-c"});
  EXPECT_EQ(tmux.wait_exit(60s), 3);
}

INSTANTIATE_TEST_SUITE_P(Delays, LateReport, testing::Values(0, 300, 2000),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "ms";
                         });

}  // namespace
}  // namespace sc::e2e
