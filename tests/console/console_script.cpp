// Runs a fixed script of console operations on the terminal and, alongside, on a virtual console
// of the same size and start cursor, then writes the virtual screen to the file named by the
// first argument. Then echoes keys, each followed by a dump of the terminal console's own model
// to the second file: Ctrl-C ends with status 3, "q" or the end of input with 0, "d" pauses
// 300 ms (keys typed meanwhile come after it), "o" overflows the stack (the crash handler's
// test; only this script has it), "R" and "S" show kLongRow and kShortRow on the kept row.
// With --row the terminal's last row is kept and the script ends by showing kLongRow there;
// with --no-script no script runs.
//
// Dump format: "size W H", "cursor X Y", "pid P", then one "cell X Y BYTE FG BG BLINK" line per
// cell, row by row (colours are DOS colours, 255 for the terminal's default).

#include "tests/console/console_script.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "console/cp866.h"
#include "console/dos_keys.h"
#include "console/terminal_console.h"
#include "console/virtual_console.h"

namespace {

void text(sc::Console& con, const char* utf8) {
  const std::string cp866 = sc::cp866_from_utf8(utf8);
  con.cprintf("%s", cp866.c_str());
}

void script(sc::Console& con, int width, int height) {
  con.textcolor(7);
  text(con, "Привет, мир! Ёжик ёлка");
  con.putch('\r');
  con.putch(8);  // backspaces at column 1 stay there
  con.putch(8);
  con.textcolor(4);
  text(con, "красный");
  con.textcolor(7);
  text(con, " серый");
  // Standard output over red cells: the letters change, the colours stay.
  con.putch('\r');
  con.printf("OK\b");
  con.printf("\n");
  // Past the last column, Cyrillic included.
  con.gotoxy(width - 2, 2);
  text(con, "ЖЖЖЖ");
  con.textcolor(0x8E);  // blinking yellow
  con.cprintf("*");
  con.textcolor(9);
  con.cprintf("%s", "\x01\x02\x7F\xC9\xCD\xBB\xB0\xDB\xFC");
  con.putch(0);
  con.putch(7);
  con.textcolor(12);
  con.cprintf("%s", "\t!");
  // Off the screen: nothing moves.
  con.gotoxy(0, 1);
  con.gotoxy(width + 1, 1);
  con.gotoxy(1, height + 1);
  con.gotoxy(1, 0);
  // Past the last row: scrolling in red, then in grey.
  con.gotoxy(1, height);
  con.textcolor(4);
  for (int i = 0; i < width + 3; ++i)
    con.putch(static_cast<unsigned char>('a' + i % 26));
  con.putch('\n');
  con.textcolor(7);
  con.gotoxy(width, height);
  con.putch('#');
  con.printf("stdout\n");
  con.printf("%s", sc::cp866_from_utf8("ещё\b\b \b").c_str());
  con.perror("Fseek failed", EIO);
  con.textcolor(2);
  con.gotoxy(2, 1);
  text(con, "зелёный");
  // Blink and the bright colours again where no scroll takes them away.
  con.gotoxy(10, 1);
  con.textcolor(0x8E);
  con.cprintf("*");
  con.textcolor(9);
  con.cprintf("%s", "\x01\xC9\xB0");
  con.textcolor(0x8C);
  text(con, "Ж");
  con.gotoxy(width / 2, height / 2 + 1);
  con.textcolor(7);
}

// Recursion without end: a stack overflow, not a loop the compiler could make of it.
int overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  const int deeper = depth >= 0 ? overflow(depth + 1) : 0;
  return deeper + frame[0];
}

bool dump(const sc::Screen& screen, const std::filesystem::path& path) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp);
    out << "size " << screen.width() << ' ' << screen.height() << '\n';
    out << "cursor " << screen.x() << ' ' << screen.y() << '\n';
    out << "pid " << getpid() << '\n';
    for (int y = 1; y <= screen.height(); ++y) {
      for (int x = 1; x <= screen.width(); ++x) {
        const sc::Cell c = screen.cell(x, y);
        out << "cell " << x << ' ' << y << ' ' << int{c.ch} << ' ' << int{c.attr.fg} << ' '
            << int{c.attr.bg} << ' ' << int{c.attr.blink} << '\n';
      }
    }
    if (!out) return false;
  }
  // Renamed into place, so a reader never sees half a dump.
  std::error_code error;
  std::filesystem::rename(tmp, path, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  bool row = false;
  bool run_script = true;
  for (; argc > 3; --argc, ++argv) {
    const std::string_view option = argv[1];
    if (option == "--row") {
      row = true;
    } else if (option == "--no-script") {
      run_script = false;
    } else {
      break;
    }
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: console_script [--row] [--no-script] MODEL_DUMP TERMINAL_DUMP\n");
    return 2;
  }
  sc::TerminalConsole terminal(0, 1, 2, sc::TerminalConsole::kPositionTimeoutMs,
                               row ? sc::BottomRow::kept : sc::BottomRow::screen);
  sc::VirtualConsole model(terminal.width(), terminal.height());
  model.place_cursor(terminal.wherex(), terminal.wherey());
  if (run_script) {
    script(terminal, terminal.width(), terminal.height());
    script(model, model.width(), model.height());
    if (row) terminal.show_row(sc::cp866_from_utf8(sc::script::kLongRow));
  }
  if (!dump(model.screen(), argv[1])) return 1;

  for (int keys = 1;; ++keys) {
    const sc::Key key = terminal.getche();
    if (key.kind != sc::Key::Kind::byte) return 0;
    if (key.byte == sc::dos::kCtrlC) return 3;
    if (key.byte == 'd') terminal.delay(300);
    if (key.byte == 'o') return overflow(0);
    if (key.byte == 'R') terminal.show_row(sc::cp866_from_utf8(sc::script::kLongRow));
    if (key.byte == 'S') terminal.show_row(sc::cp866_from_utf8(sc::script::kShortRow));
    const std::filesystem::path path = std::string(argv[2]) + "." + std::to_string(keys);
    if (!dump(terminal.screen(), path)) return 1;
    if (key.byte == 'q') return 0;
  }
}
