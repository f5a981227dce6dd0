// A slow link: the terminal's replies to the start-up cursor query reach the checker late (300 ms
// and 2 s, through a delaying proxy), while keys typed before the start are already waiting,
// Enter and a wrap at the right edge among them. The report is no key, and the screen ends up
// exactly as on a fast terminal: as the virtual console shows after the same keys.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analysis/token_file.h"
#include "checker/checker.h"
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

TEST_P(LateReport, ScreenIsAsOnAFastTerminal) {
  // The fast terminal: after clear, the cursor at the top left.
  VirtualConsole con(kWidth, kHeight);
  std::string dos = cp866_from_utf8(kKeys);
  con.type(dos);
  std::optional<TokenFile> fd = TokenFile::open((sample_dir() / "dict.dat").c_str());
  std::optional<TokenFile> fs = TokenFile::open((sample_dir() / "spec.dat").c_str());
  ASSERT_TRUE(fd && fs);
  CheckerState st{.fd = std::move(*fd), .fs = std::move(*fs)};
  ASSERT_EQ(key_loop(st, con, kFullRules), kExitEndOfInput);
  ASSERT_NE(con.row(3).find("dog"), std::string::npos);
  ASSERT_EQ(con.cell(5, 3).attr.fg, 4) << "dog must be marked";
  ASSERT_EQ(con.cell(1, 3).attr.fg, 7) << "кот must be found";

  Tmux tmux;
  std::filesystem::copy_file(sample_dir() / "dict.dat", tmux.dir() / "dict.dat");
  std::filesystem::copy_file(sample_dir() / "spec.dat", tmux.dir() / "spec.dat");
  write_file(tmux.dir() / "keys", kKeys);
  tmux.start(kWidth, kHeight,
             "clear; exec " + shell_quote(program("delay_proxy").string()) + " " +
                 std::to_string(GetParam()) + " keys " +
                 shell_quote(program("spellcheck").string()));
  std::string diff;
  EXPECT_TRUE(Tmux::wait_for([&] { return (diff = differences(tmux, con)).empty(); }, 60s))
      << diff << tmux.screen_dump();
  // The report came as no key: nothing more is drawn, however long one waits for the link.
  tmux.send_keys({"C-c"});
  EXPECT_EQ(tmux.wait_exit(60s), 3);
}

INSTANTIATE_TEST_SUITE_P(Delays, LateReport, testing::Values(0, 300, 2000),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "ms";
                         });

}  // namespace
}  // namespace sc::e2e
