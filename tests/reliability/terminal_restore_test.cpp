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

// The first process under root (itself included) whose first argument is path, or 0.
int find_process(int root, const std::string& path) {
  std::vector<int> todo = {root};
  while (!todo.empty()) {
    const int pid = todo.back();
    todo.pop_back();
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    if (argv0 == path) return pid;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    for (int child = 0; children >> child;)
      todo.push_back(child);
  }
  return 0;
}

struct Param {
  const char* program;
  WayOut way;
};

class WaysOut : public testing::TestWithParam<Param> {
 protected:
  // The pid of the program, once it runs under the pane's shell.
  int program_pid(const std::string& path) {
    const int shell = std::stoi(tmux.run({"display-message", "-p", "-t", "e2e", "#{pane_pid}"}));
    int pid = 0;
    Tmux::wait_for([&] { return (pid = find_process(shell, path)) != 0; });
    return pid;
  }

  termios pane_modes() {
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

  Tmux tmux;
};

TEST_P(WaysOut, TerminalIsRestored) {
  const Param& p = GetParam();
  std::filesystem::copy_file(sample_dir() / "dict.dat", tmux.dir() / "dict.dat");
  std::filesystem::copy_file(sample_dir() / "spec.dat", tmux.dir() / "spec.dat");
  // After the program the shell reports, then waits for a line: the pane stays alive, so that its
  // cursor can be read, and the line is read with the modes restored.
  write_file(tmux.dir() / "run.sh", std::string("ulimit -c 0\nstty -g > before\n") + p.way.setup +
                                        shell_quote(program(p.program).string()) + " " +
                                        p.way.stdin_ +
                                        "\n"
                                        "status=$?\n"
                                        "stty -g > after\n"
                                        "echo \"status $status\"\n"
                                        "read line\n"
                                        "echo \"read $line\"\n"
                                        "read line\n"
                                        "exit $status\n");
  tmux.start(80, 25, "sh run.sh");

  if (p.way.raw) {
    // Started: raw mode, the screen prepared.
    ASSERT_TRUE(tmux.wait_for_cursor(1, 3)) << tmux.screen_dump();
    const termios raw = pane_modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    if (*p.way.keys != 0) tmux.send_text(p.way.keys);
    if (p.way.how == How::signal) {
      if (*p.way.keys != 0) {
        // Every key echoed: the last word is being looked up or its pause has begun.
        ASSERT_TRUE(tmux.wait_for_cursor(1 + characters(p.way.keys), 3)) << tmux.screen_dump();
      }
      const int pid = program_pid(program(p.program).string());
      ASSERT_GT(pid, 0);
      ASSERT_EQ(kill(pid, p.way.signal), 0);
    }
  }

  ASSERT_TRUE(tmux.wait_for_text("status " + std::to_string(p.way.status))) << tmux.screen_dump();
  const std::string before = read_file(tmux.dir() / "before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(read_file(tmux.dir() / "after"), before);
  EXPECT_EQ(tmux.run({"display-message", "-p", "-t", "e2e", "#{cursor_flag}"}), "1\n");
  // The shell's report is drawn in the default colours: the rendition was reset.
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
  // Canonical input with echo: a typed line is shown as typed and read whole.
  tmux.send_text("abc");
  tmux.send_keys({"BSpace", "d", "Enter"});
  EXPECT_TRUE(tmux.wait_for_text("read abd")) << tmux.screen_dump();
  tmux.send_keys({"Enter"});
  EXPECT_EQ(tmux.wait_exit(), p.way.status) << tmux.screen_dump();
}

std::vector<Param> params() {
  std::vector<Param> out;
  for (const char* program : {"spellcheck", "spellcheck-basic"}) {
    for (const WayOut& way : kWaysOut)
      out.push_back({program, way});
  }
  return out;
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
