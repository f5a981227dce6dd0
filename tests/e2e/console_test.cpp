// The terminal console in a real terminal: what tmux shows must be the screen model, cell for
// cell, colour for colour, cursor included; the terminal's modes must come back on every way out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "console/charset.h"
#include "console/cp866.h"
#include "console/screen.h"
#include "tests/console/console_script.h"
#include "tests/e2e/pyte.h"
#include "tests/e2e/terminal_colours.h"
#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

struct Dump {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  int pid = 0;
  std::vector<Cell> cells;
  Cell at(int cx, int cy) const {
    return cells[static_cast<std::size_t>((cy - 1) * width + cx - 1)];
  }
};

// A dump written by console_script, or nullopt while it is not there.
std::optional<Dump> read_dump(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  std::istringstream in(read_file(path));
  Dump d;
  std::string word;
  in >> word >> d.width >> d.height >> word >> d.x >> d.y >> word >> d.pid;
  d.cells.resize(static_cast<std::size_t>(d.width * d.height));
  for (auto& cell : d.cells) {
    int x, y, ch, fg, bg, blink;
    in >> word >> x >> y >> ch >> fg >> bg >> blink;
    cell = Cell{static_cast<unsigned char>(ch),
                Attr{static_cast<unsigned char>(fg), static_cast<unsigned char>(bg), blink != 0}};
  }
  if (!in) return std::nullopt;
  return d;
}

// The glyph a terminal shows for a CP866 byte: its own, or '?' where a single-byte terminal's
// set lacks it.
char32_t shown(unsigned char ch, const Charset* set) {
  if (set != nullptr && ch != '?') {
    std::string out;
    set->append_glyph(out, ch);
    if (out == "?") return U'?';
  }
  return cp866_glyph(ch);
}

PaneCell expected(const Cell& c, const Charset* set = nullptr) {
  return PaneCell{shown(c.ch, set), terminal_foreground(c.attr.fg), terminal_colour(c.attr.bg),
                  c.attr.blink};
}

std::string describe(const PaneCell& c) {
  std::string s = "'";
  append_utf8(s, c.ch);
  return s + "' fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) +
         (c.blink ? " blink" : "");
}

// Where the pane and the model differ (the cells of rows from_row on), empty when they agree.
std::string differences(Tmux& tmux, const Dump& model, bool with_cells = true,
                        const Charset* set = nullptr) {
  std::ostringstream out;
  const auto [cx, cy] = tmux.cursor();
  if (cx != model.x || cy != model.y) {
    out << "cursor: pane (" << cx << "," << cy << "), model (" << model.x << "," << model.y
        << ")\n";
  }
  if (!with_cells) return out.str();
  const auto cells = tmux.cells();
  int shown = 0;
  for (int y = 1; y <= model.height; ++y) {
    for (int x = 1; x <= model.width; ++x) {
      const PaneCell pane = cells[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
      PaneCell want = expected(model.at(x, y), set);
      // The foreground of a blank that does not blink cannot be seen, and a scroll in the
      // default background leaves the terminal's new row in the default foreground while the
      // model's is blank in the text attribute: that one difference, and no other, is allowed.
      if (want.ch == U' ' && !want.blink) want.fg = pane.fg;
      if (pane != want && shown++ < 20) {
        out << "cell (" << x << "," << y << "): pane " << describe(pane) << ", model "
            << describe(want) << "\n";
      }
    }
  }
  return out.str();
}

struct Size {
  int width;
  int height;
};

class ConsoleInTmux : public testing::TestWithParam<Size> {
 protected:
  // Starts the script in a shell that records the terminal's modes before and after it, with
  // options, after the shell's text before. Held, the shell then writes the file "status" and
  // waits, so that the pane stays as the script left it (a dead pane says so on its last row).
  void start(const std::string& options = "", const std::string& before = "", bool hold = false,
             const std::string& after = "") {
    write_file(tmux.dir() / "run.sh",
               "stty -g > before\n" + before + shell_quote(program("console_script").string()) +
                   " " + options + " model term\nstatus=$?\n" + after +
                   "stty -g > after.tmp && mv after.tmp after\n" +
                   (hold ? "echo $status > status.tmp && mv status.tmp status\n"
                           "while [ ! -e go ]; do sleep 0.1; done\n"
                         : "") +
                   "exit $status\n");
    tmux.start(GetParam().width, GetParam().height, "bash run.sh");
    ASSERT_TRUE(Tmux::wait_for([&] {
      return (model = read_dump(tmux.dir() / "model")).has_value();
    })) << tmux.screen_dump();
    const bool row = options.find("--row") != std::string::npos && GetParam().height >= 3;
    ASSERT_EQ(model->width, GetParam().width);
    ASSERT_EQ(model->height, GetParam().height - (row ? 1 : 0));
  }

  // Waits for the pane to show the model; fails with the differences when it never does.
  void expect_pane_shows(const Dump& dump, bool with_cells = true) {
    std::string diff;
    const bool same =
        Tmux::wait_for([&] { return (diff = differences(tmux, dump, with_cells)).empty(); });
    EXPECT_TRUE(same) << diff << tmux.screen_dump();
  }

  // The terminal's modes while the script runs: raw.
  void expect_raw_modes() {
    const std::string tty = tmux.run({"display-message", "-p", "-t", "e2e", "#{pane_tty}"});
    const int fd = open(tty.substr(0, tty.find('\n')).c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0) << tty;
    termios modes{};
    ASSERT_EQ(tcgetattr(fd, &modes), 0);
    close(fd);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(modes.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(modes.c_oflag & OPOST, 0u);
  }

  void expect_exit(int status) {
    EXPECT_EQ(tmux.wait_exit(), status) << tmux.screen_dump();
    expect_modes_back();
  }

  void expect_modes_back() {
    const std::string before = read_file(tmux.dir() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(tmux.dir() / "after"), before);
  }

  // A held script's status, once it has ended; the shell then lets the pane go.
  void expect_held_exit(int status) {
    ASSERT_TRUE(Tmux::wait_for([&] { return std::filesystem::exists(tmux.dir() / "status"); }))
        << tmux.screen_dump();
    EXPECT_EQ(read_file(tmux.dir() / "status"), std::to_string(status) + "\n");
    expect_modes_back();
  }

  void let_go() {
    write_file(tmux.dir() / "go", "");
    tmux.wait_exit();
  }

  // The echo of keys just before the cursor, in the dump and on the pane.
  void expect_echoed(const Dump& dump, std::string_view keys) {
    const auto cells = tmux.cells();
    const int n = static_cast<int>(keys.size());
    for (int i = 0; i < n; ++i) {
      const int x = dump.x - n + i;
      ASSERT_GE(x, 1);
      const PaneCell pane =
          cells[static_cast<std::size_t>(dump.y - 1)][static_cast<std::size_t>(x - 1)];
      EXPECT_EQ(dump.at(x, dump.y).ch, keys[static_cast<std::size_t>(i)]);
      EXPECT_EQ(pane, expected(dump.at(x, dump.y))) << x;
    }
  }

  // The pane's row y as text.
  std::u32string pane_row(int y) { return row_text(tmux.cells(), y); }

  // Waits for the pane's row y to read text; fails with the pane when it never does.
  void expect_row(int y, const std::u32string& text) {
    EXPECT_TRUE(Tmux::wait_for([&] { return pane_row(y) == text; })) << "row " << y << "\n"
                                                                     << tmux.screen_dump();
  }

  // The pane's scroll region, its first and last rows from 1.
  std::pair<int, int> region() {
    std::istringstream in(tmux.run(
        {"display-message", "-p", "-t", "e2e", "#{scroll_region_upper} #{scroll_region_lower}"}));
    int upper = -1;
    int lower = -1;
    in >> upper >> lower;
    return {upper + 1, lower + 1};
  }

  std::optional<Dump> wait_dump(int keys) {
    std::optional<Dump> d;
    Tmux::wait_for(
        [&] { return (d = read_dump(tmux.dir() / ("term." + std::to_string(keys)))).has_value(); });
    return d;
  }

  Tmux tmux;
  std::optional<Dump> model;
};

TEST_P(ConsoleInTmux, PaneShowsTheModelAndQuitRestoresModes) {
  ASSERT_NO_FATAL_FAILURE(start());
  expect_pane_shows(*model);
  expect_raw_modes();
  tmux.send_text("q");
  expect_exit(0);
}

TEST_P(ConsoleInTmux, CtrlCEndsWithStatus3AndRestoresModes) {
  ASSERT_NO_FATAL_FAILURE(start());
  tmux.send_keys({"C-c"});
  expect_exit(3);
}

TEST_P(ConsoleInTmux, SigtermEndsWith143AndRestoresModes) {
  ASSERT_NO_FATAL_FAILURE(start());
  expect_pane_shows(*model);
  ASSERT_EQ(kill(model->pid, SIGTERM), 0);
  expect_exit(143);
}

TEST_P(ConsoleInTmux, SighupEndsWith129) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(kill(model->pid, SIGHUP), 0);
  expect_exit(129);
}

// Keys typed during a delay wait, in order, and the echo lands where the model says.
TEST_P(ConsoleInTmux, KeysTypedDuringADelayComeAfterIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  expect_pane_shows(*model);
  tmux.send_text("d");
  tmux.send_text("ef");
  const auto after = wait_dump(3);
  ASSERT_TRUE(after.has_value());
  expect_pane_shows(*after);
  const int x = model->x;
  const int y = model->y;
  EXPECT_EQ(after->at(x, y).ch, 'd');
  EXPECT_EQ(after->at(x + 1, y).ch, 'e');
  EXPECT_EQ(after->at(x + 2, y).ch, 'f');
  tmux.send_text("q");
  expect_exit(0);
}

// After a resize the console takes the new size, asks where the cursor went, and what it draws
// from then on agrees with the terminal.
TEST_P(ConsoleInTmux, ResizeIsTakenBeforeTheNextKey) {
  ASSERT_NO_FATAL_FAILURE(start());
  expect_pane_shows(*model);
  const int width = GetParam().width > 40 ? GetParam().width - 17 : GetParam().width + 7;
  const int height = GetParam().height + 3;
  tmux.resize(width, height);
  ASSERT_TRUE(Tmux::wait_for([&] { return tmux.width() == width && tmux.height() == height; }));
  tmux.send_text("xyz");
  const auto after = wait_dump(3);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->width, width);
  EXPECT_EQ(after->height, height);
  expect_pane_shows(*after, false);
  expect_echoed(*after, "xyz");
  tmux.send_text("q");
  expect_exit(0);
}

// A pane's row of width columns reading utf8, blanks after it.
std::u32string padded(std::string_view utf8, int width) {
  std::u32string text = utf32(utf8);
  text.resize(static_cast<std::size_t>(width), U' ');
  return text;
}

// What a kept row width columns wide shows of a text: its characters before the last column.
std::u32string shown_row(std::string_view utf8, int width) {
  std::u32string text = padded(utf8, width);
  text[static_cast<std::size_t>(width - 1)] = U' ';
  return text;
}

// With the last row kept, the script's screen is the rows above it, through its wraps and its
// scrolls at the region's bottom; the row shows its text cut before the last column, is never
// scrolled, and is gone after the way out, the text above it left as it was.
TEST_P(ConsoleInTmux, KeptRowBelowTheModelAndGoneAfterTheEnd) {
  const auto [width, height] = GetParam();
  ASSERT_NO_FATAL_FAILURE(start("--row", "", true));
  expect_pane_shows(*model);
  expect_row(height, shown_row(script::kLongRow, width));
  EXPECT_EQ(region(), std::pair(1, height - 1));
  tmux.send_text("S");
  const auto shown = wait_dump(1);
  ASSERT_TRUE(shown.has_value());
  expect_pane_shows(*shown);
  expect_row(height, shown_row(script::kShortRow, width));
  tmux.send_keys({"C-j", "C-j", "C-j"});
  const auto scrolled = wait_dump(4);
  ASSERT_TRUE(scrolled.has_value());
  expect_pane_shows(*scrolled);
  expect_row(height, shown_row(script::kShortRow, width));
  tmux.send_text("q");
  const auto last = wait_dump(5);
  ASSERT_TRUE(last.has_value());
  ASSERT_NO_FATAL_FAILURE(expect_held_exit(0));
  expect_row(height, padded("", width));
  expect_pane_shows(*last);
  EXPECT_EQ(region(), std::pair(1, height));
  let_go();
}

// Started on the last row, the screen first scrolls up a line: the cursor keeps its text, on the
// screen's last row, and the row below it is the kept one.
TEST_P(ConsoleInTmux, KeptRowStartedOnTheLastRowScrollsUpALine) {
  const auto [width, height] = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      start("--row --no-script", "printf '\\033[" + std::to_string(height) + ";1Hlast'\n", true));
  EXPECT_EQ(model->x, 5);
  EXPECT_EQ(model->y, height - 1);
  expect_pane_shows(*model, false);
  expect_row(height - 1, padded("last", width));
  expect_row(height, padded("", width));
  tmux.send_text("ab");
  tmux.send_keys({"C-j"});
  const auto typed = wait_dump(3);
  ASSERT_TRUE(typed.has_value());
  expect_pane_shows(*typed, false);
  EXPECT_EQ(typed->y, height - 1);
  expect_row(height - 2, padded("lastab", width));
  expect_row(height, padded("", width));
  tmux.send_text("S");
  expect_row(height, shown_row(script::kShortRow, width));
  // Ctrl-C, echoed as its glyph: the row blank again, the text above as it was.
  tmux.send_keys({"C-c"});
  ASSERT_NO_FATAL_FAILURE(expect_held_exit(3));
  expect_row(height - 2, padded("lastab", width));
  expect_row(height - 1, padded("      S\u2665", width));
  expect_row(height, padded("", width));
  EXPECT_EQ(region(), std::pair(1, height));
  let_go();
}

// Stopped, the program gives the row back (the region whole for the shell); continued, it takes
// it again, the text redrawn, and what is typed then lands where the model says.
TEST_P(ConsoleInTmux, KeptRowGivenBackWhileStoppedAndTakenAgain) {
  const auto [width, height] = GetParam();
  // With job control the shell brings the program back once the test says so (a file); a shell
  // script's jobs inherit SIGTTIN and SIGTTOU ignored.
  ASSERT_NO_FATAL_FAILURE(start("--row", "set -m\nenv --default-signal=TTIN,TTOU ", false,
                                "echo \"stopped $status\"\n"
                                "while [ ! -e go ]; do sleep 0.1; done\n"
                                "fg\nstatus=$?\n"));
  expect_pane_shows(*model);
  ASSERT_EQ(kill(model->pid, SIGTSTP), 0);
  ASSERT_TRUE(tmux.wait_for_text("stopped " + std::to_string(128 + SIGTSTP))) << tmux.screen_dump();
  EXPECT_EQ(region(), std::pair(1, height));
  write_file(tmux.dir() / "go", "");
  EXPECT_TRUE(Tmux::wait_for([&] { return region() == std::pair(1, height - 1); }))
      << tmux.screen_dump();
  expect_row(height, shown_row(script::kLongRow, width));
  tmux.send_text("xyz");
  const auto after = wait_dump(3);
  ASSERT_TRUE(after.has_value());
  expect_pane_shows(*after, false);
  expect_echoed(*after, "xyz");
  expect_row(height, shown_row(script::kLongRow, width));
  tmux.send_text("q");
  expect_exit(0);
}

// After a resize the region is set for the new height and the row drawn on the new last row;
// what is typed then lands where the model says, and line feeds scroll the new region only.
TEST_P(ConsoleInTmux, KeptRowIsTakenAgainAfterAResize) {
  ASSERT_NO_FATAL_FAILURE(start("--row"));
  expect_pane_shows(*model);
  tmux.send_text("S");
  ASSERT_TRUE(wait_dump(1).has_value());
  const int width = GetParam().width > 40 ? GetParam().width - 17 : GetParam().width + 7;
  const int height = GetParam().height + 3;
  tmux.resize(width, height);
  ASSERT_TRUE(Tmux::wait_for([&] { return tmux.width() == width && tmux.height() == height; }));
  tmux.send_text("xyz");
  const auto after = wait_dump(4);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->width, width);
  EXPECT_EQ(after->height, height - 1);
  expect_pane_shows(*after, false);
  expect_echoed(*after, "xyz");
  expect_row(height, shown_row(script::kShortRow, width));
  EXPECT_EQ(region(), std::pair(1, height - 1));
  // Enough line feeds to scroll every row of the screen out: then the pane is the model.
  for (int i = 0; i < 2 * height; ++i)
    tmux.send_keys({"C-j"});
  const auto scrolled = wait_dump(4 + 2 * height);
  ASSERT_TRUE(scrolled.has_value());
  expect_pane_shows(*scrolled);
  expect_row(height, shown_row(script::kShortRow, width));
  tmux.send_text("q");
  expect_exit(0);
}

// In a KOI8-R terminal every glyph the set has shows as itself, every other as '?', colours and
// cursor as ever.
TEST_P(ConsoleInTmux, Koi8rTerminalShowsTheModel) {
  tmux.start(GetParam().width, GetParam().height,
             in_koi8r_terminal(shell_quote(program("console_script").string()) + " model term"));
  ASSERT_TRUE(Tmux::wait_for([&] { return (model = read_dump(tmux.dir() / "model")).has_value(); }))
      << tmux.screen_dump();
  ASSERT_EQ(read_file(tmux.dir() / "charmap"), "KOI8-R\n");
  const Charset koi8 = Charset::named("KOI8-R");
  std::string diff;
  const bool same =
      Tmux::wait_for([&] { return (diff = differences(tmux, *model, true, &koi8)).empty(); });
  EXPECT_TRUE(same) << diff << tmux.screen_dump();
  tmux.send_text("q");
  EXPECT_EQ(tmux.wait_exit(), 0) << tmux.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConsoleInTmux, testing::Values(Size{80, 25}, Size{20, 5}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// The same script in a second, independent terminal emulator (pyte, fed every byte the console
// writes, answering its position requests), compared cell for cell with the model: characters,
// colours, blink, cursor. The foreground of a blank, non-blinking cell is not compared: it cannot
// be seen, and the console leaves the terminal's own there when that saves repainting a row.

// Where pyte's screen differs from the model's cells (columns up to width and rows up to height
// of both) and its cursor, empty when they agree. The foreground of a blank, non-blinking cell
// is not compared: it cannot be seen, and the console leaves the terminal's own there when that
// saves repainting a row.
std::string differences(const PyteScreen& pyte, const Dump& model) {
  std::ostringstream out;
  if (pyte.x != model.x || pyte.y != model.y) {
    out << "cursor: pyte (" << pyte.x << "," << pyte.y << "), model (" << model.x << "," << model.y
        << ")\n";
  }
  int shown = 0;
  for (int y = 1; y <= std::min(pyte.height, model.height); ++y) {
    for (int x = 1; x <= std::min(pyte.width, model.width); ++x) {
      PaneCell got = pyte.at(x, y);
      const PaneCell want = expected(model.at(x, y));
      if (want.ch == U' ' && !want.blink) got.fg = want.fg;
      if (got != want && shown++ < 20) {
        out << "cell (" << x << "," << y << "): pyte " << describe(got) << ", model "
            << describe(want) << "\n";
      }
    }
  }
  return out.str();
}

// The script (console_script with options, through sh after before) in a second, independent
// terminal emulator: pyte, fed every byte the console writes, answering its position requests,
// ended by SIGTERM once the model is written (pyte_terminal.py; its options in session).
class ConsoleInPyte : public testing::TestWithParam<Size> {
 protected:
  void run(const std::string& session = "", const std::string& options = "",
           const std::string& before = "") {
    const std::filesystem::path& dir = dir_.path();
    ASSERT_FALSE(dir.empty());
    const auto [width, height] = GetParam();
    const std::string script = before + "exec " + shell_quote(program("console_script").string()) +
                               " " + options + " " + shell_quote((dir / "model").string()) + " " +
                               shell_quote((dir / "term").string());
    end =
        run_in_pyte({.width = width,
                     .height = height,
                     .options = "--ready " + shell_quote((dir / "model").string()) + " " + session,
                     .dump = dir / "pyte"},
                    script);
    ASSERT_TRUE(end.has_value());
    model = read_dump(dir / "model");
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(end->status, 128 + SIGTERM);
    if (session.find("--live") != std::string::npos) {
      live = read_pyte(dir / "pyte.live");
      ASSERT_TRUE(live.has_value()) << "no live screen from pyte";
    }
  }
  test::TempDir dir_;
  std::optional<Dump> model;
  std::optional<PyteScreen> live;
  std::optional<PyteScreen> end;
};

TEST_P(ConsoleInPyte, ScreenShowsTheModel) {
  ASSERT_NO_FATAL_FAILURE(run());
  const auto [width, height] = GetParam();
  ASSERT_EQ(end->width, width);
  ASSERT_EQ(end->height, height);
  EXPECT_EQ(differences(*end, *model), "");
}

// With the last row kept: the model is the rows above it, through the script's wraps and its
// scrolls at the region's bottom, the row shows its text cut before the last column, and after
// SIGTERM the row is blank and the rest as it was.
TEST_P(ConsoleInPyte, KeptRowBelowTheModelAndGoneAfterSigterm) {
  ASSERT_NO_FATAL_FAILURE(run("--live", "--row"));
  const auto [width, height] = GetParam();
  ASSERT_EQ(model->height, height - 1);
  EXPECT_EQ(differences(*live, *model), "");
  EXPECT_EQ(live->row(height), shown_row(script::kLongRow, width));
  EXPECT_EQ(differences(*end, *model), "");
  EXPECT_EQ(end->row(height), padded("", width));
}

// Started on the last row: the screen scrolls up a line, the cursor keeps its text.
TEST_P(ConsoleInPyte, KeptRowStartedOnTheLastRowScrollsUpALine) {
  const auto [width, height] = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      run("--live", "--row --no-script", "printf '\\033[" + std::to_string(height) + ";1Hlast'; "));
  EXPECT_EQ(model->x, 5);
  EXPECT_EQ(model->y, height - 1);
  for (int y = 1; y < height - 1; ++y)
    EXPECT_EQ(live->row(y), padded("", width)) << y;
  EXPECT_EQ(live->x, 5);
  EXPECT_EQ(live->y, height - 1);
  EXPECT_EQ(live->row(height - 1), padded("last", width));
  EXPECT_EQ(live->row(height), padded("", width));
}

// A resize: the region set for the new height, the row's text on the new last row cut to the
// new width; the screen above and the cursor as they were.
TEST_P(ConsoleInPyte, KeptRowIsTakenAgainAfterAResize) {
  const auto [width, height] = GetParam();
  const int new_width = width > 40 ? width - 17 : width + 7;
  const int new_height = height + 3;
  ASSERT_NO_FATAL_FAILURE(run(
      "--live --resize " + std::to_string(new_width) + " " + std::to_string(new_height), "--row"));
  ASSERT_EQ(live->height, new_height);
  EXPECT_EQ(differences(*live, *model), "");
  EXPECT_EQ(live->row(new_height), shown_row(script::kLongRow, new_width));
  EXPECT_EQ(end->row(new_height), padded("", new_width));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConsoleInPyte, testing::Values(Size{80, 25}, Size{20, 5}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace sc::e2e
