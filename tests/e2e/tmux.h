// End-to-end tests in a real terminal emulator: a tmux server of the test's own, one pane running
// a program in a temporary directory, keys sent to it, its screen and cursor read back.
//
// Every *_test.cpp in this folder is built as its own test program linked with this harness and
// GoogleTest's main, and registered with ctest under the label "e2e".
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support.h"

namespace sc::e2e {

using namespace std::chrono_literals;

// A program the build made (spellcheck, spellcheck-basic, console_script, ...).
std::filesystem::path program(std::string_view name);
// The folder holding the sample dict.dat and spec.dat.
std::filesystem::path sample_dir();
// Copies the sample dict.dat and spec.dat into dir.
void copy_sample(const std::filesystem::path& dir);
using test::read_file;
using test::shell_quote;
using test::write_file;
// UTF-8 text as code points; invalid bytes count as one U+FFFD each.
std::u32string utf32(std::string_view utf8);

// One cell as tmux shows it. Colours are SGR numbers less 30 (foreground) or 40 (background):
// 0-7 for SGR 30-37 / 40-47 (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white), 8-15 for the bright SGR 90-97 / 100-107, 256-colour numbers as they are, -1 default.
struct PaneCell {
  char32_t ch = U' ';
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool operator==(const PaneCell&) const = default;
};

class Tmux {
 public:
  // Makes the temporary directory and picks a server name; nothing runs yet.
  Tmux();
  // Kills the server and removes the directory, whatever happened.
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  const std::filesystem::path& dir() const { return dir_.path(); }

  // Starts the server with one width x height pane running command (through sh -c) in dir().
  // The pane stays after the command ends, so that its exit status can be read.
  void start(int width, int height, const std::string& command);

  // Types text as it stands (UTF-8 included).
  void send_text(std::string_view text);
  // Presses keys by tmux's names: "Enter", "C-c", "BSpace", "Up", "F1", "M-d", ...
  void send_keys(const std::vector<std::string>& names);
  void resize(int width, int height);

  // The pane's rows as plain UTF-8 text, trailing blanks removed.
  std::vector<std::string> lines();
  // The pane's cells, height rows of width cells.
  std::vector<std::vector<PaneCell>> cells();
  // The cursor, column and row from 1.
  std::pair<int, int> cursor();
  int width();
  int height();
  // The exit status once the pane's command has ended.
  std::optional<int> exit_status();
  // The rows as text, for failure messages.
  std::string screen_dump();

  // Polls cond until it holds or timeout passes; true when it held.
  static bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 30s);
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = 30s);
  bool wait_for_cursor(int x, int y, std::chrono::milliseconds timeout = 30s);
  // Waits for the pane's command to end and returns its exit status.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 30s);

  // Runs tmux on this server with args; returns its standard output.
  std::string run(const std::vector<std::string>& args, bool check = true);

 private:
  std::string format(const std::string& f);

  test::TempDir dir_;
  std::string server_;
  std::filesystem::path socket_;
  bool started_ = false;
};

// The pid of the first process under the pane's shell (itself included) whose first argument is
// path, waiting until one runs; 0 when none came.
int program_pid(Tmux& tmux, const std::string& path);

// Parses capture-pane -p -e -N output into rows of cells, padded to width x height.
std::vector<std::vector<PaneCell>> parse_capture(std::string_view text, int width, int height);

// Starts the named checker in t's directory holding a copy of the sample data, and waits until it
// has prepared the screen (two new lines: the cursor on row 3 of a fresh pane).
void start_checker(Tmux& t, const std::string& name);

// A shell command that runs command in a KOI8-R terminal: a ru_RU.KOI8-R locale made with
// localedef in the current directory and named by LOCPATH, LC_CTYPE set to it (and LC_ALL
// unset), and luit converting between the program's KOI8-R and the pane's UTF-8. First the
// character set the locale gives is written to the file "charmap", so that a test can tell
// whether the locale was in effect.
std::string in_koi8r_terminal(const std::string& command);

// Row y (from 1) of captured cells as text of code points.
std::u32string row_text(const std::vector<std::vector<PaneCell>>& cells, int y);
// The foreground colour of the cell at column x, row y (both from 1).
int fg(const std::vector<std::vector<PaneCell>>& cells, int x, int y);

}  // namespace sc::e2e
