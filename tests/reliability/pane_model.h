// The pane of a real terminal against the screen of a virtual console that ran the same keys.
#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "analysis/token_file.h"
#include "checker/checker.h"
#include "checker/rules.h"
#include "console/cp866.h"
#include "console/virtual_console.h"
#include "tests/e2e/terminal_colours.h"
#include "tests/e2e/tmux.h"

namespace sc::e2e {

// Runs the key loop under rules on con (its keys typed already) with the sample data: the exit
// status, or nullopt when the data cannot be opened.
inline std::optional<int> run_key_loop(VirtualConsole& con, const Rules& rules) {
  std::optional<TokenFile> fd = TokenFile::open((sample_dir() / "dict.dat").c_str());
  std::optional<TokenFile> fs = TokenFile::open((sample_dir() / "spec.dat").c_str());
  if (!fd || !fs) return std::nullopt;
  CheckerState st{.fd = std::move(*fd), .fs = std::move(*fs)};
  return key_loop(st, con, rules);
}

// Where the pane differs from the virtual console, empty when it does not. The foreground of a
// blank that does not blink cannot be seen (a scroll in the default background leaves the
// terminal's new row in the default foreground): only that is not compared.
inline std::string differences(Tmux& t, const VirtualConsole& con) {
  std::ostringstream out;
  const auto [cx, cy] = t.cursor();
  if (cx != con.screen().x() || cy != con.screen().y()) {
    out << "cursor: pane (" << cx << "," << cy << "), virtual console (" << con.screen().x() << ","
        << con.screen().y() << ")\n";
  }
  const auto pane = t.cells();
  int shown = 0;
  for (int y = 1; y <= con.height(); ++y) {
    for (int x = 1; x <= con.width(); ++x) {
      const PaneCell& p = pane[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
      const Cell c = con.cell(x, y);
      const char32_t ch = cp866_glyph(c.ch);
      const bool same = p.ch == ch && p.bg == terminal_colour(c.attr.bg) &&
                        p.blink == c.attr.blink &&
                        ((ch == U' ' && !c.attr.blink) || p.fg == terminal_foreground(c.attr.fg));
      if (!same && shown++ < 10) {
        out << "cell (" << x << "," << y << "): pane U+" << std::hex << static_cast<int>(p.ch)
            << std::dec << " fg " << p.fg << ", virtual console U+" << std::hex
            << static_cast<int>(ch) << std::dec << " fg " << terminal_foreground(c.attr.fg) << "\n";
      }
    }
  }
  return out.str();
}

}  // namespace sc::e2e
