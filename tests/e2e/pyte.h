// The pyte emulator as a second terminal beside tmux: a shell script run in it
// (tests/e2e/pyte_terminal.py) and the screens it writes read back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/tmux.h"

namespace sc::e2e {

// The character of the cell after a wide one.
inline constexpr char32_t kWideStub = U'\0';

// A screen as pyte_terminal.py writes it; colours numbered as in PaneCell.
struct PyteScreen {
  int width = 0;
  int height = 0;
  int x = 0;  // the cursor, from 1
  int y = 0;
  int status = -1;  // the program's exit status, or 128 + a signal
  std::vector<PaneCell> cells;

  // The cell at column cx, row cy (both from 1).
  const PaneCell& at(int cx, int cy) const {
    return cells.at(static_cast<std::size_t>((cy - 1) * width + cx - 1));
  }
  std::u32string row(int cy) const;
};

// The screen written to path, or nullopt when there is none or it is cut short.
std::optional<PyteScreen> read_pyte(const std::filesystem::path& path);

struct PyteRun {
  int width = 80;
  int height = 25;
  // pyte_terminal.py's options: --wide, --keys FILE, --ready FILE, --live, --resize W H.
  std::string options{};
  std::filesystem::path dump{};  // where the screen at the end is written
  std::filesystem::path dir{};   // the working directory; empty: the test's own
};

// Runs script through sh in pyte; the screen at its end, or nullopt (and a test failure saying
// why) when pyte failed or wrote none.
std::optional<PyteScreen> run_in_pyte(const PyteRun& run, const std::string& script);

}  // namespace sc::e2e
