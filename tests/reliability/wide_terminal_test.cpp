// A terminal that draws ambiguous-width characters (Cyrillic letters, most of CP866's symbols and
// box drawing) two columns wide, as xterm -cjk_width does: the console measures it at start-up
// and shows every cell as two columns, so each letter and each red rewrite lands in place. The
// terminal is the pyte emulator (tests/e2e/pyte_terminal.py), narrow and wide, compared
// cell for cell with the virtual console after the same keys, from a fresh screen and from a
// cursor at the right edge and on the last row, where the measuring must change nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "checker/rules.h"
#include "console/cp866.h"
#include "console/virtual_console.h"
#include "tests/e2e/pyte.h"
#include "tests/e2e/tmux.h"
#include "tests/reliability/pane_model.h"

namespace sc::e2e {
namespace {

constexpr int kColumns = 40;
constexpr int kRows = 6;
// Found words, words not found (one of them running past the right edge), punctuation, Ctrl-C.
constexpr const char* kKeys = "кот кщтщрлык кот, кщт. \x03";

// Runs spellcheck on the sample data in pyte, kKeys typed, after the shell command before has
// drawn on the screen; the screen when it has ended.
std::optional<PyteScreen> spellcheck_in_pyte(bool wide, const std::string& before) {
  const test::TempDir dir;
  copy_sample(dir.path());
  const std::string keys = dir.write("keys", kKeys);
  std::optional<PyteScreen> screen =
      run_in_pyte({.width = kColumns,
                   .height = kRows,
                   .options = (wide ? "--wide --keys " : "--keys ") + shell_quote(keys),
                   .dump = dir.path() / "dump",
                   .dir = dir.path()},
                  before + "exec " + shell_quote(program("spellcheck").string()));
  if (screen && (screen->width != kColumns || screen->height != kRows)) {
    ADD_FAILURE() << "a screen of " << screen->width << " x " << screen->height;
    return std::nullopt;
  }
  return screen;
}

// Expects pyte's screen to show the virtual console's, each cell two columns when wide. On row
// kept_row the first kept columns still hold what the shell printed there before, zeros.
void expect_shows(const PyteScreen& pyte, const VirtualConsole& con, bool wide, int kept_row = 0,
                  int kept = 0) {
  const int step = wide ? 2 : 1;
  EXPECT_EQ(pyte.status, kExitCtrlC);
  EXPECT_EQ(pyte.x, (con.screen().x() - 1) * step + 1);
  EXPECT_EQ(pyte.y, con.screen().y());
  int shown = 0;
  for (int y = 1; y <= kRows; ++y) {
    if (y == kept_row) {
      for (int x = 1; x <= kColumns; ++x) {
        const char32_t ch = pyte.at(x, y).ch;
        EXPECT_EQ(ch, x <= kept ? U'0' : U' ') << "the shell's row, column " << x;
      }
      continue;
    }
    for (int x = 1; x <= con.width(); ++x) {
      const Cell c = con.cell(x, y);
      const PaneCell& p = pyte.at((x - 1) * step + 1, y);
      const char32_t glyph = cp866_glyph(c.ch);
      // The foreground of a blank cannot be seen.
      const bool same = p.ch == glyph && (glyph == U' ' || p.fg == terminal_foreground(c.attr.fg));
      EXPECT_TRUE(same || shown > 10)
          << "cell (" << x << "," << y << "): pyte U+" << std::hex << static_cast<int>(p.ch) << " "
          << std::dec << p.fg << ", model U+" << std::hex << static_cast<int>(glyph) << " "
          << std::dec << terminal_foreground(c.attr.fg);
      shown += !same;
      if (!wide) continue;
      // The second column: the stub of a wide glyph or the blank after a narrow one.
      const char32_t second = pyte.at(2 * x, y).ch;
      EXPECT_TRUE(second == kWideStub || second == U' ') << x << "," << y;
    }
  }
}

std::string width_name(bool wide) {
  return wide ? "Wide" : "Narrow";
}

class WideTerminal : public testing::TestWithParam<bool> {};

TEST_P(WideTerminal, EveryLetterAndItsRedRewriteInPlace) {
  const bool wide = GetParam();
  VirtualConsole con(wide ? kColumns / 2 : kColumns, kRows);
  con.type(cp866_from_utf8(kKeys));
  ASSERT_EQ(run_key_loop(con, kFullRules), kExitCtrlC);
  const std::optional<PyteScreen> pyte = spellcheck_in_pyte(wide, "");
  ASSERT_TRUE(pyte);
  expect_shows(*pyte, con, wide);
}

INSTANTIATE_TEST_SUITE_P(Widths, WideTerminal, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return width_name(info.param);
                         });

// The program started with the cursor after a row of zeros: the row filled to the edge (a
// pending wrap), the cursor in the last column or the one before it, on the first row or the
// last. Measuring the width wraps, scrolls and erases nothing: every zero stays, no glyph is
// left behind, and the width is measured right, so that the checker's screen is as ever.
class EdgeStart : public testing::TestWithParam<std::tuple<bool, int, int>> {};

TEST_P(EdgeStart, MeasuringChangesNothingAndMeasuresRight) {
  const auto [wide, row, zeros] = GetParam();
  const int cells = wide ? kColumns / 2 : kColumns;
  // Where the console finds the cursor: after the zeros, in the last column at most.
  const int column = std::min(zeros + 1, kColumns);
  VirtualConsole con(cells, kRows);
  // A mark on the zeros' row, which the checker never writes, to follow it as the screen scrolls.
  constexpr unsigned char kMark = 0x01;
  con.place_cursor(1, row);
  con.putch(kMark);
  con.place_cursor(wide ? (column + 1) / 2 : column, row);
  con.type(cp866_from_utf8(kKeys));
  ASSERT_EQ(run_key_loop(con, kFullRules), kExitCtrlC);
  int zeros_row = 0;
  for (int y = 1; y <= kRows; ++y) {
    if (con.cell(1, y).ch == kMark) zeros_row = y;
  }
  ASSERT_NE(zeros_row, 0) << "the zeros scrolled away: nothing left to compare";

  const std::string before =
      "printf '\\033[" + std::to_string(row) + ";1H%0" + std::to_string(zeros) + "d' 0; ";
  const std::optional<PyteScreen> pyte = spellcheck_in_pyte(wide, before);
  ASSERT_TRUE(pyte);
  expect_shows(*pyte, con, wide, zeros_row, zeros);
}

// Test names: NarrowRow1Zeros40 and the like.
std::string edge_name(const testing::TestParamInfo<std::tuple<bool, int, int>>& info) {
  return width_name(std::get<0>(info.param)) + "Row" + std::to_string(std::get<1>(info.param)) +
         "Zeros" + std::to_string(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Starts, EdgeStart,
                         testing::Combine(testing::Values(false, true), testing::Values(1, kRows),
                                          testing::Values(kColumns, kColumns - 1, kColumns - 2)),
                         edge_name);

// The same in tmux, which draws ambiguous-width characters narrow, on a pane as wide as the
// zeros: the last zero, under the cursor or beside it, was the one the measuring erased.
class EdgeStartInTmux : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EdgeStartInTmux, ZerosStayAndTheTextStartsTwoRowsDown) {
  constexpr int kWidth = 60;
  constexpr int kHeight = 10;
  const auto [row, zeros] = GetParam();
  Tmux t;
  copy_sample(t.dir());
  t.start(kWidth, kHeight,
          "printf '\\033[" + std::to_string(row) + ";1H%0" + std::to_string(zeros) + "d' 0; exec " +
              shell_quote(program("spellcheck").string()));
  const int text_row = std::min(row + 2, kHeight);
  ASSERT_TRUE(t.wait_for_cursor(1, text_row)) << t.screen_dump();
  t.send_text("кот ");
  ASSERT_TRUE(t.wait_for_cursor(5, text_row)) << t.screen_dump();
  const std::vector<std::string> lines = t.lines();
  const int zeros_row = row - std::max(0, row + 2 - kHeight);
  for (int y = 1; y <= kHeight; ++y) {
    const std::string& line = lines[static_cast<std::size_t>(y - 1)];
    const std::string want = y == zeros_row  ? std::string(static_cast<std::size_t>(zeros), '0')
                             : y == text_row ? "кот"
                                             : "";
    EXPECT_EQ(line, want) << "row " << y << "\n" << t.screen_dump();
  }
  t.send_keys({"C-c"});
  EXPECT_EQ(t.wait_exit(), 3);
}

INSTANTIATE_TEST_SUITE_P(Starts, EdgeStartInTmux,
                         testing::Combine(testing::Values(1, 10), testing::Values(60, 59)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return "Row" + std::to_string(std::get<0>(info.param)) + "Zeros" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace sc::e2e
