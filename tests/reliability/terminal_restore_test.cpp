// Every way out of both programs, for real in a terminal: the terminal's modes come back exactly
// as they were, the cursor is visible and the shell's next output is in the default colours.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

enum class How { keys, signal, none };

struct WayOut {
  const char* name;
  How how;
  int signal;          // How::signal
  const char* keys;    // typed first (How::keys: its last key is the way out)
  const char* setup;   // shell text in front of the program
  const char* stdin_;  // shell text after it
  bool raw;            // the program drives the terminal in raw mode
  int status;
};

const WayOut kWaysOut[] = {
    {"CtrlC", How::keys, 0, "кот \x03", "", "", true, 3},
    {"Sigterm", How::signal, SIGTERM, "", "", "", true, 143},
    {"Sighup", How::signal, SIGHUP, "", "", "", true, 129},
    {"Sigint", How::signal, SIGINT, "", "", "", true, 130},
    {"Sigquit", How::signal, SIGQUIT, "", "", "", true, 131},
    // A word not found, then found words: the third found one pauses; the signal comes then.
    {"SigtermDuringAPause", How::signal, SIGTERM, "ъъъ кот кот кот ", "", "", true, 143},
    // Crash signals from outside: the terminal back, then the signal's own default action.
    {"Sigsegv", How::signal, SIGSEGV, "", "", "", true, 128 + SIGSEGV},
    {"Sigabrt", How::signal, SIGABRT, "", "", "", true, 128 + SIGABRT},
    {"Sigbus", How::signal, SIGBUS, "", "", "", true, 128 + SIGBUS},
    {"Sigfpe", How::signal, SIGFPE, "", "", "", true, 128 + SIGFPE},
    {"Sigill", How::signal, SIGILL, "", "", "", true, 128 + SIGILL},
    {"SigsegvDuringAPause", How::signal, SIGSEGV, "ъъъ кот кот кот ", "", "", true, 139},
    // Every other signal whose default action ends the process: the terminal back, then that
    // action, so the status is the signal's.
    {"Sigpipe", How::signal, SIGPIPE, "", "", "", true, 128 + SIGPIPE},
    {"Sigalrm", How::signal, SIGALRM, "", "", "", true, 128 + SIGALRM},
    {"Sigvtalrm", How::signal, SIGVTALRM, "", "", "", true, 128 + SIGVTALRM},
    {"Sigprof", How::signal, SIGPROF, "", "", "", true, 128 + SIGPROF},
    {"Sigusr1", How::signal, SIGUSR1, "", "", "", true, 128 + SIGUSR1},
    {"Sigusr2", How::signal, SIGUSR2, "", "", "", true, 128 + SIGUSR2},
    {"Sigxcpu", How::signal, SIGXCPU, "", "", "", true, 128 + SIGXCPU},
    {"Sigxfsz", How::signal, SIGXFSZ, "", "", "", true, 128 + SIGXFSZ},
    {"Sigtrap", How::signal, SIGTRAP, "", "", "", true, 128 + SIGTRAP},
    {"Sigsys", How::signal, SIGSYS, "", "", "", true, 128 + SIGSYS},
    {"Sigpoll", How::signal, SIGPOLL, "", "", "", true, 128 + SIGPOLL},
    {"Sigpwr", How::signal, SIGPWR, "", "", "", true, 128 + SIGPWR},
    {"Sigstkflt", How::signal, SIGSTKFLT, "", "", "", true, 128 + SIGSTKFLT},
    {"Sigrtmin", How::signal, SIGRTMIN, "", "", "", true, 128 + SIGRTMIN},
    {"SigrtminPlus1", How::signal, SIGRTMIN + 1, "", "", "", true, 128 + SIGRTMIN + 1},
    {"Sigrtmax", How::signal, SIGRTMAX, "", "", "", true, 128 + SIGRTMAX},
    {"Sigusr1DuringAPause", How::signal, SIGUSR1, "ъъъ кот кот кот ", "", "", true, 128 + SIGUSR1},
    {"EndOfInputFromAFile", How::none, 0, "", "printf 'cot dom ' > keys; ", "< keys", false, 0},
    {"EndOfInputFromAPipe", How::none, 0, "", "printf 'cot dom ' | ", "", false, 0},
    {"NoDictionary", How::none, 0, "", "rm dict.dat; ", "", false, 1},
    {"AffixFileIsADirectory", How::none, 0, "", "rm spec.dat; mkdir spec.dat; ", "", false, 1},
};

// Characters in UTF-8 text.
int characters(std::string_view utf8) {
  int n = 0;
  for (const char c : utf8)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

termios pane_modes(Tmux& tmux) {
  const std::string tty = tmux.run({"display-message", "-p", "-t", "e2e", "#{pane_tty}"});
  const int fd = open(tty.substr(0, tty.find('\n')).c_str(), O_RDONLY | O_NOCTTY);
  termios modes{};
  EXPECT_GE(fd, 0) << tty;
  if (fd >= 0) {
    EXPECT_EQ(tcgetattr(fd, &modes), 0);
    close(fd);
  }
  return modes;
}

bool raw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

// After the shell's report "status N": the modes are those of the file "before", the cursor is
// visible, the report is in the default colours (the rendition was reset) and a typed line is
// shown as typed and read whole (canonical input with echo).
void expect_restored(Tmux& tmux, int status) {
  ASSERT_TRUE(tmux.wait_for_text("status " + std::to_string(status))) << tmux.screen_dump();
  const std::string before = read_file(tmux.dir() / "before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(read_file(tmux.dir() / "after"), before);
  EXPECT_EQ(tmux.run({"display-message", "-p", "-t", "e2e", "#{cursor_flag}"}), "1\n");
  const auto cells = tmux.cells();
  for (const auto& row : cells) {
    std::u32string text;
    for (const PaneCell& c : row)
      text += c.ch;
    const std::size_t at = text.find(U"status");
    if (at == std::u32string::npos) continue;
    for (std::size_t i = at; i < at + 6; ++i) {
      EXPECT_EQ(row[i].fg, -1) << tmux.screen_dump();
      EXPECT_EQ(row[i].bg, -1);
      EXPECT_FALSE(row[i].blink);
    }
  }
  tmux.send_text("abc");
  tmux.send_keys({"BSpace", "d", "Enter"});
  EXPECT_TRUE(tmux.wait_for_text("read abd")) << tmux.screen_dump();
  tmux.send_keys({"Enter"});
  EXPECT_EQ(tmux.wait_exit(), status) << tmux.screen_dump();
}

// After the program the shell reports, then waits for a line: the pane stays alive, so that its
// cursor can be read, and the line is read with the modes restored.
constexpr char kReport[] =
    "status=$?\n"
    "stty -g > after\n"
    "echo \"status $status\"\n"
    "read line\n"
    "echo \"read $line\"\n"
    "read line\n"
    "exit $status\n";

struct Param {
  const char* program;
  WayOut way;
};

class WaysOut : public testing::TestWithParam<Param> {
 protected:
  Tmux tmux;
};

TEST_P(WaysOut, TerminalIsRestored) {
  const Param& p = GetParam();
  copy_sample(tmux.dir());
  write_file(tmux.dir() / "run.sh", std::string("ulimit -c 0\nstty -g > before\n") + p.way.setup +
                                        shell_quote(program(p.program).string()) + " " +
                                        p.way.stdin_ + "\n" + kReport);
  tmux.start(80, 25, "sh run.sh");

  if (p.way.raw) {
    // Started: raw mode, the screen prepared.
    ASSERT_TRUE(tmux.wait_for_cursor(1, 3)) << tmux.screen_dump();
    EXPECT_TRUE(raw(pane_modes(tmux)));
    if (*p.way.keys != 0) tmux.send_text(p.way.keys);
    if (p.way.how == How::signal) {
      if (*p.way.keys != 0) {
        // Every key echoed: the last word is being looked up or its pause has begun.
        ASSERT_TRUE(tmux.wait_for_cursor(1 + characters(p.way.keys), 3)) << tmux.screen_dump();
      }
      const int pid = program_pid(tmux, program(p.program).string());
      ASSERT_GT(pid, 0);
      ASSERT_EQ(kill(pid, p.way.signal), 0);
    }
  }
  expect_restored(tmux, p.way.status);
}

std::vector<Param> params() {
  std::vector<Param> out;
  for (const char* program : {"spellcheck", "spellcheck-basic"}) {
    for (const WayOut& way : kWaysOut)
      out.push_back({program, way});
  }
  return out;
}

// Stopped and continued. Typed first, a word leaves the program's rendition not the default.
enum class Continued { in_the_foreground, in_the_background_first, never_stopped };

struct Stop {
  const char* name;
  int signal;
  Continued how;
};

const Stop kStops[] = {
    {"Sigtstp", SIGTSTP, Continued::in_the_foreground},
    {"Sigttin", SIGTTIN, Continued::in_the_foreground},
    {"Sigttou", SIGTTOU, Continued::in_the_foreground},
    // SIGCONT while the shell has the terminal: the program goes on without taking it, then
    // takes raw mode back once brought to the foreground.
    {"SigcontInTheBackground", SIGTSTP, Continued::in_the_background_first},
    // Without job control the program's process group is orphaned: the kernel discards the stop.
    {"SigtstpInAnOrphanedGroup", SIGTSTP, Continued::never_stopped},
};

// The state letter of /proc/PID/stat: R, S, T (stopped), ...
char process_state(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Running, every signal sent to it delivered.
bool running_nothing_pending(int pid) {
  if (process_state(pid) == 'T') return false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    const bool pending = line.starts_with("SigPnd:") || line.starts_with("ShdPnd:");
    if (pending && line.find_first_not_of("0\t ", 7) != std::string::npos) return false;
  }
  return true;
}

struct StopParam {
  const char* program;
  Stop stop;
};

class StopAndContinue : public testing::TestWithParam<StopParam> {
 protected:
  Tmux tmux;
};

TEST_P(StopAndContinue, RawAgainThenRestored) {
  const StopParam& p = GetParam();
  copy_sample(tmux.dir());
  const std::string path = shell_quote(program(p.program).string()) + "\n";
  if (p.stop.how == Continued::never_stopped) {
    write_file(tmux.dir() / "run.sh", "stty -g > before\n" + path + kReport);
    tmux.start(80, 25, "sh run.sh");
  } else {
    // With job control the shell reports the stop, then brings the program back once the test
    // says so (a file, not a typed line: a program continued in the background would stop again
    // on reading it, racing the shell's fg). A shell script's jobs inherit SIGTTIN and SIGTTOU
    // ignored; an interactive shell's do not.
    write_file(tmux.dir() / "run.sh", "set -m\nstty -g > before\nenv --default-signal=TTIN,TTOU " +
                                          path +
                                          "status=$?\n"
                                          "stty -g > stopped\n"
                                          "echo \"stopped $status\"\n"
                                          "while [ ! -e go ]; do sleep 0.1; done\n"
                                          "fg\n" +
                                          kReport);
    tmux.start(80, 25, "bash run.sh");
  }
  ASSERT_TRUE(tmux.wait_for_cursor(1, 3)) << tmux.screen_dump();
  tmux.send_text("кот ");
  ASSERT_TRUE(tmux.wait_for_cursor(5, 3)) << tmux.screen_dump();
  const int pid = program_pid(tmux, program(p.program).string());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, p.stop.signal), 0);

  if (p.stop.how == Continued::never_stopped) {
    ASSERT_TRUE(Tmux::wait_for([&] { return running_nothing_pending(pid); }));
  } else {
    ASSERT_TRUE(tmux.wait_for_text("stopped " + std::to_string(128 + p.stop.signal)))
        << tmux.screen_dump();
    EXPECT_EQ(process_state(pid), 'T');
    EXPECT_EQ(read_file(tmux.dir() / "stopped"), read_file(tmux.dir() / "before"));
    for (const auto& row : tmux.cells()) {
      for (const PaneCell& c : row) {
        if (c.ch == U's') {
          EXPECT_EQ(c.fg, -1) << "the rendition was not reset";
        }
      }
    }
    if (p.stop.how == Continued::in_the_background_first) {
      // The shell's fg will then send no SIGCONT: the program must see the foreground itself.
      const termios shells = pane_modes(tmux);
      ASSERT_EQ(kill(pid, SIGCONT), 0);
      ASSERT_TRUE(Tmux::wait_for([&] { return running_nothing_pending(pid); }));
      const termios now = pane_modes(tmux);
      EXPECT_EQ(now.c_iflag, shells.c_iflag);
      EXPECT_EQ(now.c_oflag, shells.c_oflag);
      EXPECT_EQ(now.c_lflag, shells.c_lflag) << "the terminal was taken from the background";
      EXPECT_EQ(now.c_cflag, shells.c_cflag);
    }
    write_file(tmux.dir() / "go", "");
  }

  // In the foreground again: raw mode, and the next word checked and coloured where the terminal's
  // cursor is.
  ASSERT_TRUE(Tmux::wait_for([&] { return raw(pane_modes(tmux)); })) << tmux.screen_dump();
  const auto [x, y] = tmux.cursor();
  tmux.send_text("ъъъ ");
  const bool red = Tmux::wait_for([&, x = x, y = y] {
    const auto cells = tmux.cells();
    if (row_text(cells, y).substr(static_cast<std::size_t>(x - 1), 3) != U"ъъъ") return false;
    for (int i = 0; i < 3; ++i) {
      if (fg(cells, x + i, y) != 1) return false;
    }
    return true;
  });
  ASSERT_TRUE(red) << tmux.screen_dump();
  ASSERT_TRUE(tmux.wait_for_cursor(x + 4, y)) << tmux.screen_dump();
  tmux.send_keys({"C-c"});
  expect_restored(tmux, 3);
}

INSTANTIATE_TEST_SUITE_P(Programs, StopAndContinue, testing::ValuesIn([] {
                           std::vector<StopParam> out;
                           for (const char* program : {"spellcheck", "spellcheck-basic"}) {
                             for (const Stop& stop : kStops)
                               out.push_back({program, stop});
                           }
                           return out;
                         }()),
                         [](const testing::TestParamInfo<StopParam>& info) {
                           return std::string(info.param.program == std::string_view("spellcheck")
                                                  ? "Full_"
                                                  : "Basic_") +
                                  info.param.stop.name;
                         });

// Ctrl-Z typed is a key like any other (raw mode has no signals from keys): echoed as its DOS
// glyph, the program running on.
TEST(StopAndContinue, CtrlZTypedIsAKey) {
  Tmux tmux;
  start_checker(tmux, "spellcheck");
  tmux.send_keys({"C-z"});
  tmux.send_text("a");
  ASSERT_TRUE(tmux.wait_for_cursor(3, 3)) << tmux.screen_dump();
  EXPECT_EQ(row_text(tmux.cells(), 3).substr(0, 2), U"\u2192a");
  const int pid = program_pid(tmux, program("spellcheck").string());
  ASSERT_GT(pid, 0);
  EXPECT_NE(process_state(pid), 'T');
  tmux.send_keys({"C-c"});
  EXPECT_EQ(tmux.wait_exit(), 3) << tmux.screen_dump();
}

// A stack overflow (forced by a key only the console's test script has) is caught on the
// alternate stack: the modes come back and the status is SIGSEGV's.
TEST(StackOverflow, RestoresTheTerminal) {
  Tmux tmux;
  write_file(tmux.dir() / "run.sh", "ulimit -c 0\nstty -g > before\n" +
                                        shell_quote(program("console_script").string()) +
                                        " model term\n"
                                        "status=$?\n"
                                        "stty -g > after\n"
                                        "echo \"status $status\"\n"
                                        "read line\n");
  tmux.start(80, 25, "sh run.sh");
  ASSERT_TRUE(Tmux::wait_for([&] { return std::filesystem::exists(tmux.dir() / "model"); }))
      << tmux.screen_dump();
  tmux.send_text("o");
  ASSERT_TRUE(tmux.wait_for_text("status " + std::to_string(128 + SIGSEGV))) << tmux.screen_dump();
  const std::string before = read_file(tmux.dir() / "before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(read_file(tmux.dir() / "after"), before);
  tmux.send_keys({"Enter"});
}

INSTANTIATE_TEST_SUITE_P(Programs, WaysOut, testing::ValuesIn(params()),
                         [](const testing::TestParamInfo<Param>& info) {
                           std::string name = info.param.program;
                           if (name == "spellcheck-basic") name = "Basic";
                           if (name == "spellcheck") name = "Full";
                           return name + "_" + info.param.way.name;
                         });

}  // namespace
}  // namespace sc::e2e
