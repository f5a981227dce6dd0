// A terminal that draws ambiguous-width characters (Cyrillic letters, most of CP866's symbols and
// box drawing) two columns wide, as xterm -cjk_width does: the console measures it at start-up
// and shows every cell as two columns, so each letter and each red rewrite lands in place. The
// terminal is the pyte emulator (tests/reliability/pyte_terminal.py), narrow and wide, compared
// cell for cell with the virtual console after the same keys.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "checker/rules.h"
#include "console/cp866.h"
#include "console/virtual_console.h"
#include "tests/e2e/tmux.h"
#include "tests/reliability/pane_model.h"

namespace sc::e2e {
namespace {

constexpr int kColumns = 40;
constexpr int kRows = 6;
// Found words, words not found (one of them running past the right edge), punctuation, Ctrl-C.
constexpr const char* kKeys = "кот кщтщрлык кот, кщт. \x03";

struct PyteCell {
  int code = 0;  // -1: the stub after a wide character
  std::string fg;
};

// pyte's names of the colours the console uses: light grey is the terminal's default foreground.
std::string pyte_colour(unsigned char dos) {
  switch (dos) {
    case Attr::kDefault:
    case 7:
      return "default";
    case 4:
      return "red";
    default:
      return "colour " + std::to_string(dos);
  }
}

class WideTerminal : public testing::TestWithParam<bool> {};

TEST_P(WideTerminal, EveryLetterAndItsRedRewriteInPlace) {
  const bool wide = GetParam();
  const int cells = wide ? kColumns / 2 : kColumns;
  VirtualConsole con(cells, kRows);
  con.type(cp866_from_utf8(kKeys));
  ASSERT_EQ(run_key_loop(con, kFullRules), kExitCtrlC);

  std::string dir_template = (std::filesystem::temp_directory_path() / "wide.XXXXXX").string();
  ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
  const std::filesystem::path dir = dir_template;
  std::filesystem::copy_file(sample_dir() / "dict.dat", dir / "dict.dat");
  std::filesystem::copy_file(sample_dir() / "spec.dat", dir / "spec.dat");
  write_file(dir / "keys", kKeys);
  const std::string command = "cd " + shell_quote(dir.string()) + " && " SC_PYTHON3 " " +
                              shell_quote(SC_PYTE_TERMINAL) + (wide ? " --wide " : " ") +
                              std::to_string(kColumns) + " " + std::to_string(kRows) +
                              " keys dump " + shell_quote(program("spellcheck").string());
  const int status = std::system(command.c_str());
  std::istringstream dump(read_file(dir / "dump"));
  std::filesystem::remove_all(dir);
  ASSERT_EQ(status, 0) << command;

  std::string word;
  int cx = 0, cy = 0;
  dump >> word >> cx >> cy;
  std::map<std::pair<int, int>, PyteCell> screen;
  for (int x, y, code; dump >> x >> y >> code;) {
    std::string fg;
    std::getline(dump >> std::ws, fg);
    screen[{x, y}] = PyteCell{code, fg};
  }
  ASSERT_EQ(screen.size(), static_cast<std::size_t>(kColumns * kRows));

  const int step = wide ? 2 : 1;
  EXPECT_EQ(cx, (con.screen().x() - 1) * step + 1);
  EXPECT_EQ(cy, con.screen().y());
  int shown = 0;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= cells; ++x) {
      const Cell c = con.cell(x, y);
      const PyteCell& p = screen[{(x - 1) * step + 1, y}];
      const char32_t glyph = cp866_glyph(c.ch);
      // The foreground of a blank cannot be seen.
      const bool same =
          p.code == static_cast<int>(glyph) && (glyph == U' ' || p.fg == pyte_colour(c.attr.fg));
      EXPECT_TRUE(same || shown > 10)
          << "cell (" << x << "," << y << "): pyte U+" << std::hex << p.code << " " << p.fg
          << ", model U+" << static_cast<int>(glyph) << " " << pyte_colour(c.attr.fg);
      shown += !same;
      if (!wide) continue;
      // The second column: the stub of a wide glyph or the blank after a narrow one.
      const PyteCell& second = screen[{2 * x, y}];
      EXPECT_TRUE(second.code == -1 || second.code == ' ') << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, WideTerminal, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Wide" : "Narrow";
                         });

}  // namespace
}  // namespace sc::e2e
