/*
 * Runs a script in the pyte emulator as a child process and turns the dump it leaves on disk into
 * cells. run_in_pyte builds the shell command and reports a failed run or an unreadable dump as a
 * test failure. The parsing is left to read_pyte, which only returns nullopt.
 */
#include "tests/e2e/pyte.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support.h"

namespace sc::e2e {

std::u32string PyteScreen::row(int cy) const {
  std::u32string text;
  for (int cx = 1; cx <= width; ++cx)
    text += at(cx, cy).ch;
  return text;
}

std::optional<PyteScreen> read_pyte(const std::filesystem::path& path) {
  std::istringstream in(read_file(path));
  PyteScreen p;
  std::string word;
  in >> word >> p.width >> p.height >> word >> p.x >> p.y >> word >> p.status;
  if (!in || p.width <= 0 || p.height <= 0) return std::nullopt;
  p.cells.resize(static_cast<std::size_t>(p.width * p.height));
  // Cells are stored in the order of the dump, and cx and cy are read only to step over them, so
  // at() finds the right cell only if the dump goes row by row from the top left.
  for (PaneCell& cell : p.cells) {
    int cx, cy, code_point, fg, bg, blink;
    in >> word >> cx >> cy >> code_point >> fg >> bg >> blink;
    const char32_t ch = code_point < 0 ? kWideStub : static_cast<char32_t>(code_point);
    cell = PaneCell{ch, fg, bg, blink != 0};
  }
  if (!in) return std::nullopt;
  return p;
}

std::optional<PyteScreen> run_in_pyte(const PyteRun& run, const std::string& script) {
  // run.options goes in unquoted so that the shell splits it into separate arguments.
  const std::string command = shell_quote(SC_PYTHON3) + " " + shell_quote(SC_PYTE_TERMINAL) + " " +
                              run.options + " " + std::to_string(run.width) + " " +
                              std::to_string(run.height) + " " + shell_quote(run.dump.string()) +
                              " -- /bin/sh -c " + shell_quote(script);
  const test::ProgramRun pyte = test::run_shell(command, {.dir = run.dir});
  if (pyte.status != 0) {
    ADD_FAILURE() << command << "\nended with status " << pyte.status << ":\n" << pyte.err;
    return std::nullopt;
  }
  std::optional<PyteScreen> screen = read_pyte(run.dump);
  if (!screen) ADD_FAILURE() << "no screen from pyte in " << run.dump;
  return screen;
}

}  // namespace sc::e2e
