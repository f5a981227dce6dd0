#include "console/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/cp866.h"
#include "console/terminal_writer.h"

namespace sc {
namespace {

// What the console sends a terminal at start-up: the rendition reset and the cursor position
// asked.
constexpr std::string_view kStartQueries = "\x1b[0m\x1b[6n";
// And at the first line feed's row, in column 1: the width of a Cyrillic letter measured.
constexpr std::string_view kProbe = "\r\xD0\x96\x1b[6n\r\x1b[2X";

// The bytes that keep the last row of a terminal of columns x rows.
TerminalWriter kept_row_writer(int columns, int rows) {
  return TerminalWriter(columns, rows - 1);
}

void resize_pty(int master, int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  raise(SIGWINCH);  // the test is not in the terminal's session: no signal of its own
}

// The errno of the failed write to standard output, or 0 while every write went through.
int output_error(const TerminalConsole& con) {
  errno = 0;
  return con.output_written() ? 0 : errno;
}

// Reads whatever fd holds now, without waiting.
std::string drain(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  fcntl(fd, F_SETFL, flags);
  return out;
}

void put(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) read = fds[0], write = fds[1];
  }
  ~Pipe() { close_write(), close_read(); }
  void close_write() {
    if (write >= 0) close(write);
    write = -1;
  }
  void close_read() {
    if (read >= 0) close(read);
    read = -1;
  }
};

// A console on plain pipes: what a program gets without a terminal.
class PlainStreams : public testing::Test {
 protected:
  Pipe in, out, err;
};

TEST_F(PlainStreams, NoTerminalMeans80x25FromTheLastRow) {
  TerminalConsole con(in.read, out.write, err.write);
  EXPECT_FALSE(con.drives_terminal());
  EXPECT_EQ(con.width(), 80);
  EXPECT_EQ(con.height(), 25);
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 25);
  EXPECT_EQ(drain(out.read), "");  // no position report asked
}

TEST_F(PlainStreams, KeysAreDecodedAndEchoedThenTheInputEnds) {
  put(in.write, "a\xD0\xBA\x1b[A");
  in.close_write();
  TerminalConsole con(in.read, out.write, err.write);
  std::string keys;
  for (Key key = con.getche(); key.kind == Key::Kind::byte; key = con.getche()) {
    keys += static_cast<char>(key.byte);
  }
  EXPECT_EQ(keys, std::string("a\xAA\0H", 4));
  EXPECT_EQ(con.getche().kind, Key::Kind::end_of_input);
  // The echo, as putch draws it: the zero byte as a blank.
  EXPECT_EQ(drain(out.read), "\x1b[25;1H\x1b[0ma\xD0\xBA H");
}

TEST_F(PlainStreams, ReadErrorIsNotAnEnd) {
  const int dir = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  {
    TerminalConsole con(dir, out.write, err.write);
    EXPECT_EQ(con.getche().kind, Key::Kind::read_error);
    EXPECT_EQ(con.getche().kind, Key::Kind::read_error);
  }
  close(dir);
}

TEST_F(PlainStreams, OutputIsTheModelDrawnWithExplicitMoves) {
  {
    TerminalConsole con(in.read, out.write, err.write);
    con.textcolor(4);
    con.putch('a');
    EXPECT_EQ(drain(out.read), "\x1b[25;1H\x1b[0;31ma");
    con.textcolor(7);
    con.cprintf("%s", cp866_from_utf8("бв").c_str());
    EXPECT_EQ(drain(out.read), "\x1b[39mбв");
    // The last column: drawn, then the cursor placed at the next row explicitly.
    con.gotoxy(80, 1);
    con.putch('z');
    EXPECT_EQ(drain(out.read), "\x1b[1;80Hz\x1b[2;1H");
    con.putch(7);
    EXPECT_EQ(drain(out.read), "\a");
    con.gotoxy(0, 3);
    con.gotoxy(81, 3);
    EXPECT_EQ(drain(out.read), "");
    // Standard output over red cells draws in the cells' colours.
    con.gotoxy(1, 25);
    con.printf("X\b");
    EXPECT_EQ(drain(out.read), "\x1b[25;1H\x1b[31mX\x1b[25;1H");
    // A line feed on the last row scrolls the terminal; the new row is blank in the text
    // attribute in the model, and in the default background needs no blanks on the terminal.
    con.gotoxy(3, 25);
    con.putch('\n');
    EXPECT_EQ(drain(out.read), "\x1b[25;3H\x1b[25;1H\n\x1b[25;3H");
    EXPECT_EQ(con.screen().cell(1, 24).ch, 'X');
    EXPECT_EQ(con.screen().cell(1, 25), (Cell{' ', Attr{7, Attr::kDefault, false}}));
  }
  // The rendition is reset at the end.
  EXPECT_EQ(drain(out.read), "\x1b[0m");
}

TEST_F(PlainStreams, ColoursAreSgrInDosOrder) {
  TerminalConsole con(in.read, out.write, err.write);
  con.putch('x');
  EXPECT_EQ(drain(out.read), "\x1b[25;1H\x1b[0mx");
  const int sgr[16] = {30, 34, 32, 36, 31, 35, 33, 39, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int c = 0; c < 16; ++c) {
    con.textcolor(c);
    con.putch('x');
    EXPECT_EQ(drain(out.read), "\x1b[" + std::to_string(sgr[c]) + "mx") << c;
  }
  con.textcolor(0x8F);
  con.putch('x');
  EXPECT_EQ(drain(out.read), "\x1b[5mx");
  con.textcolor(0x84);
  con.putch('x');
  EXPECT_EQ(drain(out.read), "\x1b[31mx");
  con.textcolor(7);
  con.putch('x');
  EXPECT_EQ(drain(out.read), "\x1b[39;25mx");
}

TEST_F(PlainStreams, ScrollInDefaultColoursNeedsNoBlanks) {
  TerminalConsole con(in.read, out.write, err.write);
  con.putch('\n');
  EXPECT_EQ(drain(out.read), "\x1b[25;1H\x1b[0m\n");
}

TEST_F(PlainStreams, PerrorGoesToStandardErrorWhenItIsNotTheTerminal) {
  TerminalConsole con(in.read, out.write, err.write);
  con.perror("Fseek failed", EIO);
  EXPECT_EQ(drain(err.read), std::string("Fseek failed: ") + std::strerror(EIO) + "\n");
  EXPECT_EQ(drain(out.read), "\x1b[25;1H");  // only the cursor, put where the model has it
  EXPECT_EQ(con.wherey(), 25);
}

TEST_F(PlainStreams, DelayOfNothingReturns) {
  put(in.write, "k");
  TerminalConsole con(in.read, out.write, err.write);
  con.delay(0);
  con.delay(-5);
  EXPECT_EQ(con.getche().byte, 'k');
}

// Standard output that fails, at the first write or after some: nothing more is written, the
// reason is kept, and the keys end as on a read error, even with keys waiting.
TEST_F(PlainStreams, FailedOutputEndsTheKeys) {
  // Ignored while the test runs, so that a write to a pipe without a reader fails with EPIPE.
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old), 0);
  put(in.write, "abc");
  {
    TerminalConsole con(in.read, out.write, err.write);
    EXPECT_EQ(con.getche().byte, 'a');
    EXPECT_EQ(output_error(con), 0);
    EXPECT_EQ(drain(out.read), "\x1b[25;1H\x1b[0ma");
    out.close_read();
    con.putch('x');
    EXPECT_EQ(output_error(con), EPIPE);
    EXPECT_EQ(con.getche().kind, Key::Kind::read_error);
    EXPECT_EQ(con.getche().kind, Key::Kind::read_error);
    EXPECT_EQ(output_error(con), EPIPE);
  }
  sigaction(SIGPIPE, &old, nullptr);

  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    TerminalConsole con(in.read, full, err.write);
    con.cprintf("\n\n");
    EXPECT_EQ(output_error(con), ENOSPC);
    EXPECT_EQ(con.getche().kind, Key::Kind::read_error);
  }
  close(full);
}

// A data read that would block waits through the console: until the data's descriptor is
// readable, the keys typed meanwhile kept in order, or no longer once a Ctrl-C is among them.
class WaitForData : public PlainStreams {
 protected:
  // wait_for_data on another thread, so that a wait that never ends fails the test instead of
  // hanging it (the data then comes, and the wait ends).
  bool wait_within(TerminalConsole& con, const std::function<void()>& meanwhile = {}) {
    auto waiting = std::async(std::launch::async, [&] { return con.wait_for_data(data.read); });
    if (meanwhile) meanwhile();
    if (waiting.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ADD_FAILURE() << "the wait did not end";
      put(data.write, "x");
    }
    return waiting.get();
  }
  std::string keys(TerminalConsole& con, int n) {
    std::string got;
    for (int i = 0; i < n; ++i)
      got += static_cast<char>(con.getche().byte);
    return got;
  }
  Pipe data;
};

TEST_F(WaitForData, EndsWhenTheDataComesAndKeepsTheKeys) {
  TerminalConsole con(in.read, out.write, err.write);
  put(in.write, "ab");
  put(data.write, "d");
  EXPECT_TRUE(wait_within(con));
  // The data not there yet: keys come first, then the data.
  char byte = 0;
  ASSERT_EQ(read(data.read, &byte, 1), 1);
  EXPECT_TRUE(wait_within(con, [&] {
    put(in.write, "c\x1b[Ad");
    put(data.write, "e");
  }));
  EXPECT_EQ(keys(con, 6), std::string("abc\0Hd", 6));
  EXPECT_EQ(drain(data.read), "e") << "the data is left to its reader";
}

TEST_F(WaitForData, GivesWayToCtrlC) {
  struct Case {
    const char* name;
    std::string before;  // keys typed before the wait, and read by getche up to its first key
    std::string during;  // keys typed while it waits
    bool data_ready;     // the data is readable from the start
  };
  const Case cases[] = {
      {"typed while waiting", "", "x\x03y", false},
      {"the NUL key's 0 and 3", "", std::string(1, '\0'), false},
      {"waiting when the read began", "a\x03", "", false},
      {"before data that is ready", "a\x03", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe keys_in;
    TerminalConsole con(keys_in.read, out.write, err.write);
    if (!c.before.empty()) {
      put(keys_in.write, c.before);
      EXPECT_EQ(con.getche().byte, c.before[0]);
    }
    if (c.data_ready) put(data.write, "d");
    EXPECT_FALSE(wait_within(con, [&] {
      if (!c.during.empty()) put(keys_in.write, c.during);
    }));
    drain(data.read);
  }
  drain(out.read);
}

// A console on a pseudo-terminal, the test playing the terminal on the master side.
class OnPty : public testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_col = 30;
    ws.ws_row = 10;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(tcgetattr(slave, &original), 0);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  // Input the console will find waiting: no echo and no line editing in the way.
  void type_ahead(std::string_view bytes) {
    termios quiet = original;
    quiet.c_lflag &= ~(ECHO | ICANON);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &quiet), 0);
    put(master, bytes);
  }
  termios modes() const {
    termios now{};
    tcgetattr(slave, &now);
    return now;
  }
  static bool same(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
  }

  int master = -1;
  int slave = -1;
  termios original{};
};

TEST_F(OnPty, RawWhileAliveRestoredAfter) {
  {
    TerminalConsole con(slave, slave, slave, 0);
    EXPECT_TRUE(con.drives_terminal());
    const termios raw = modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    // 8-bit clean.
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_iflag & (ISTRIP | INPCK | PARMRK), 0u);
    EXPECT_EQ(con.width(), 30);
    EXPECT_EQ(con.height(), 10);
    // No answer in time: column 1 of the last row.
    EXPECT_EQ(con.wherex(), 1);
    EXPECT_EQ(con.wherey(), 10);
  }
  EXPECT_TRUE(same(modes(), original));
  const std::string out = drain(master);
  EXPECT_EQ(out.substr(0, kStartQueries.size()), kStartQueries);
  EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
}

TEST_F(OnPty, StartPositionFromTheReportAndKeysBeforeItKept) {
  ASSERT_NO_FATAL_FAILURE(type_ahead("ab\x1b[5;12Rc"));
  TerminalConsole con(slave, slave, slave, 10000);
  EXPECT_EQ(con.wherex(), 12);
  EXPECT_EQ(con.wherey(), 5);
  EXPECT_EQ(con.getche().byte, 'a');
  EXPECT_EQ(con.getche().byte, 'b');
  EXPECT_EQ(con.getche().byte, 'c');
  EXPECT_EQ(con.wherex(), 15);
  EXPECT_EQ(drain(master), std::string(kStartQueries) + "abc");
}

TEST_F(OnPty, ReportOffTheScreenIsClamped) {
  ASSERT_NO_FATAL_FAILURE(type_ahead("\x1b[99;99R"));
  TerminalConsole con(slave, slave, slave, 10000);
  EXPECT_EQ(con.wherex(), 30);
  EXPECT_EQ(con.wherey(), 10);
}

TEST_F(OnPty, ResizeTakesTheNewSizeAndAsksThePositionAgain) {
  ASSERT_NO_FATAL_FAILURE(type_ahead("\x1b[2;2R"));
  TerminalConsole con(slave, slave, slave, 10000);
  con.cprintf("hello");
  drain(master);
  winsize ws{};
  ws.ws_col = 40;
  ws.ws_row = 12;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  put(master, "\x1b[3;4Rk");
  raise(SIGWINCH);  // the test is not in the terminal's session: no signal of its own
  EXPECT_EQ(con.wherex(), 4);
  EXPECT_EQ(con.wherey(), 3);
  EXPECT_EQ(con.width(), 40);
  EXPECT_EQ(con.height(), 12);
  EXPECT_EQ(con.screen().cell(2, 2).ch, 'h');
  EXPECT_EQ(con.getche().byte, 'k');
  EXPECT_EQ(drain(master), "\x1b[6nk");
}

TEST_F(OnPty, PerrorOnTheSameTerminalIsDrawnThroughTheScreen) {
  ASSERT_NO_FATAL_FAILURE(type_ahead("\x1b[1;1R"));
  TerminalConsole con(slave, slave, slave, 10000);
  drain(master);
  con.perror("x", ENOENT);
  const std::string report = std::string("x: ") + std::strerror(ENOENT);
  std::string row;
  for (int x = 1; x <= static_cast<int>(report.size()); ++x)
    row += static_cast<char>(con.screen().cell(x, 1).ch);
  EXPECT_EQ(row, report);
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 2);
  EXPECT_EQ(drain(master), report + "\x1b[2;1H");
}

using OnPtyDeathTest = OnPty;

TEST_F(OnPtyDeathTest, SigtermRestoresTheModesAndEndsWith143) {
  EXPECT_EXIT(
      {
        TerminalConsole con(slave, slave, slave, 0);
        raise(SIGTERM);
      },
      testing::ExitedWithCode(143), "");
  EXPECT_TRUE(same(modes(), original));
  const std::string out = drain(master);
  EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
}

// A signal that ends the program gives the row back blank too, before the rendition reset.
TEST_F(OnPtyDeathTest, SigtermGivesTheKeptRowBack) {
  EXPECT_EXIT(
      {
        TerminalConsole con(slave, slave, slave, 0, BottomRow::kept);
        con.show_row("text");
        raise(SIGTERM);
      },
      testing::ExitedWithCode(143), "");
  const std::string leave = kept_row_writer(30, 10).free_row() + "\x1b[0m";
  const std::string out = drain(master);
  EXPECT_EQ(out.substr(out.size() - leave.size()), leave);
}

TEST_F(OnPtyDeathTest, SighupRestoresTheModesAndEndsWith129) {
  EXPECT_EXIT(
      {
        TerminalConsole con(slave, slave, slave, 0);
        raise(SIGHUP);
      },
      testing::ExitedWithCode(129), "");
  EXPECT_TRUE(same(modes(), original));
}

TEST_F(OnPtyDeathTest, ExitWithTheConsoleAliveRestoresTheModes) {
  EXPECT_EXIT(
      {
        TerminalConsole con(slave, slave, slave, 0);
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_TRUE(same(modes(), original));
  const std::string out = drain(master);
  EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
}

// A report that comes after the wait: typing starts at once from column 1 of the last row, drawn
// by relative moves, and the report, however late, is no key and puts the model right.
TEST_F(OnPty, LateReportPutsTheModelRight) {
  ASSERT_NO_FATAL_FAILURE(type_ahead(""));
  TerminalConsole con(slave, slave, slave, 20);
  EXPECT_EQ(con.wherey(), 10);
  EXPECT_EQ(drain(master), kStartQueries);
  put(master, "k");
  EXPECT_EQ(con.getche().byte, 'k');
  con.printf("\n");
  con.cprintf("ab");
  // Relative moves only: the model scrolled, the terminal went down a row.
  EXPECT_EQ(drain(master), "k\r\nab");
  EXPECT_EQ(con.wherey(), 10);
  EXPECT_EQ(con.screen().cell(1, 9).ch, 'k');
  // The terminal had its cursor on row 1 when asked (after clear), and answers now. The reply
  // looks like Shift-F3 to a decoder that expects no report.
  put(master, "\x1b[1;2R");
  con.delay(50);
  put(master, "x");
  EXPECT_EQ(con.getche().byte, 'x');
  EXPECT_EQ(con.wherex(), 4);
  EXPECT_EQ(con.wherey(), 2);
  EXPECT_EQ(con.screen().cell(1, 1).ch, 'k');
  EXPECT_EQ(con.screen().cell(1, 2).ch, 'a');
  EXPECT_EQ(con.screen().cell(3, 2).ch, 'x');
  // Known again: absolute moves.
  con.gotoxy(5, 5);
  EXPECT_EQ(drain(master), "x\x1b[5;5H");
  // No query is open now: the same bytes are Shift-F3.
  put(master, "\x1b[1;2R");
  EXPECT_EQ(con.getche().byte, 0);
  EXPECT_EQ(con.getche().byte, 86);
}

// Coordinates handed out before a key stay good until the next key: the report is taken into
// the model only when the program asks where the cursor is, before it reads a key.
TEST_F(OnPty, LateReportWaitsForTheNextCoordinates) {
  ASSERT_NO_FATAL_FAILURE(type_ahead(""));
  TerminalConsole con(slave, slave, slave, 20);
  const int x = con.wherex();
  const int y = con.wherey();
  put(master, "\x1b[4;1R\x1b[4;2Rq");
  EXPECT_EQ(con.getche().byte, 'q');
  con.gotoxy(x, y);
  con.putch('Q');
  EXPECT_EQ(con.screen().cell(1, 10).ch, 'Q');
  EXPECT_EQ(con.wherey(), 4);
  EXPECT_EQ(con.screen().cell(1, 4).ch, 'Q');
}

// A query stays open 3 s; after that the same bytes are a key.
TEST_F(OnPty, UnansweredQueryClosesAfterThreeSeconds) {
  ASSERT_NO_FATAL_FAILURE(type_ahead(""));
  TerminalConsole con(slave, slave, slave, 20);
  con.delay(3100);
  put(master, "\x1b[1;2R");
  EXPECT_EQ(con.getche().byte, 0);
  EXPECT_EQ(con.getche().byte, 86);
}

TEST_F(OnPty, DumbTerminalIsAskedNothing) {
  const char* term = std::getenv("TERM");
  const std::string saved = term ? term : "";
  setenv("TERM", "dumb", 1);
  {
    TerminalConsole con(slave, slave, slave, 10000);
    EXPECT_TRUE(con.drives_terminal());
    EXPECT_EQ(con.wherex(), 1);
    EXPECT_EQ(con.wherey(), 10);
    EXPECT_EQ(drain(master), "");
  }
  if (term) {
    setenv("TERM", saved.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

// Light grey is the terminal's default foreground whatever colours the terminal has: nothing is
// asked, and a colour report that comes anyway is no key and changes nothing.
TEST_F(OnPty, LightGreyIsTheDefaultForegroundWhateverTheTerminal) {
  for (const char* report :
       {"", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\", "\x1b]11;rgb:0000/0000/0000\a"}) {
    drain(master);  // the reset at the end of the last console
    ASSERT_NO_FATAL_FAILURE(type_ahead(std::string(report) + "\x1b[1;1Rk"));
    TerminalConsole con(slave, slave, slave, 10000);
    con.textcolor(7);
    con.putch('g');
    con.textcolor(4);
    con.putch('r');
    EXPECT_EQ(con.getche().byte, 'k') << report;
    con.textcolor(7);
    con.putch('g');
    EXPECT_EQ(drain(master), std::string(kStartQueries) + "g\x1b[31mrk\x1b[39mg") << report;
  }
}

// The terminal side of the pty, answering each position request with the next of its replies as
// the request comes (the console waits for it), and keeping everything the console sent.
class AnsweringTerminal {
 public:
  AnsweringTerminal(int master, std::vector<std::string> replies)
      : master_(master), replies_(std::move(replies)), thread_([this] { run(); }) {}
  ~AnsweringTerminal() { stop(); }
  // Everything sent until now; the terminal answers nothing more.
  std::string stop() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
      out_ += drain(master_);
    }
    return out_;
  }

 private:
  void run() {
    std::size_t asked = 0;
    while (!done_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      out_.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t at; (at = out_.find("\x1b[6n", asked)) != std::string::npos;) {
        asked = at + 4;
        if (answered_ < replies_.size()) put(master_, replies_[answered_++]);
      }
    }
  }

  int master_;
  std::vector<std::string> replies_;
  std::size_t answered_ = 0;
  std::string out_;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// The width of a Cyrillic letter is measured where nothing of the user's can be touched: in
// column 1 of the row the program's own line feeds bring the cursor to, wherever it started (the
// last column, where a terminal may hold a pending wrap, the last row, both), and only there.
TEST_F(OnPty, WidthIsMeasuredInColumn1OfTheRowTheLineFeedsBringTheCursorTo) {
  struct Case {
    const char* start;  // the position report
    const char* moves;  // from there to column 1 of the row two line feeds down
    int row;
  };
  const Case cases[] = {
      {"\x1b[3;1R", "\x1b[5;1H", 5},  {"\x1b[3;29R", "\x1b[5;1H", 5},
      {"\x1b[3;30R", "\x1b[5;1H", 5}, {"\x1b[9;30R", "\x1b[10;1H\n", 10},
      {"\x1b[10;1R", "\n\n", 10},     {"\x1b[10;30R", "\x1b[10;1H\n\n", 10},
  };
  for (const Case& c : cases) {
    for (const bool wide : {false, true}) {
      drain(master);
      const std::string width_reply = "\x1b[" + std::to_string(c.row) + (wide ? ";3R" : ";2R");
      AnsweringTerminal terminal(master, {c.start, width_reply});
      {
        TerminalConsole con(slave, slave, slave, 10000);
        EXPECT_FALSE(con.double_width()) << "measured before the line feeds";
        con.textcolor(7);
        con.printf("\n\n");
        EXPECT_EQ(con.double_width(), wide) << c.start;
        EXPECT_EQ(con.width(), wide ? 15 : 30);
        EXPECT_EQ(con.wherex(), 1);
        EXPECT_EQ(con.wherey(), c.row);
      }
      EXPECT_EQ(terminal.stop(),
                std::string(kStartQueries) + c.moves + std::string(kProbe) + "\x1b[0m")
          << c.start << (wide ? " wide" : " narrow");
    }
  }
}

// No glyph is drawn to measure with when the program draws before any line feed, when the
// screen is too narrow to hold it away from the last two columns, or when the terminal has not
// told where the cursor is in time (its width reply would be as late): one column a cell.
TEST_F(OnPty, NoProbeWhereItCouldTouchTheScreenOrCannotBeAnswered) {
  struct Case {
    const char* name;
    int columns;
    bool draw_first;
    std::vector<std::string> replies;
  };
  const std::vector<std::string> answers = {"\x1b[3;1R", "\x1b[3;3R", "\x1b[4;3R"};
  const Case cases[] = {
      {"drawn first", 30, true, answers},
      {"two columns", 2, false, answers},
      {"no position report", 30, false, {}},
  };
  for (const Case& c : cases) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(c.columns);
    ws.ws_row = 10;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    drain(master);
    AnsweringTerminal terminal(master, c.replies);
    {
      TerminalConsole con(slave, slave, slave, c.replies.empty() ? 20 : 10000);
      if (c.draw_first) con.cprintf("x");
      con.printf("\n\n");
      con.putch('y');
      EXPECT_FALSE(con.double_width()) << c.name;
      EXPECT_EQ(con.width(), c.columns) << c.name;
    }
    const std::string out = terminal.stop();
    EXPECT_EQ(out.find("\xD0\x96"), std::string::npos) << c.name;
    EXPECT_EQ(out.find("\x1b[6n"), out.rfind("\x1b[6n")) << "one request only: " << c.name;
  }
}

// A width reply after the wait changes nothing and is no key.
TEST_F(OnPty, LateWidthReplyIsIgnored) {
  AnsweringTerminal terminal(master, {"\x1b[3;1R"});
  TerminalConsole con(slave, slave, slave, 30);
  con.printf("\n\n");
  put(master, "\x1b[5;3Rk");
  EXPECT_EQ(con.getche().byte, 'k');
  EXPECT_FALSE(con.double_width());
  EXPECT_EQ(con.width(), 30);
}

// A terminal that draws the Cyrillic letter two columns wide: every cell is two columns.
TEST_F(OnPty, WideAmbiguousGlyphsMakeEveryCellTwoColumns) {
  AnsweringTerminal terminal(master, {"\x1b[2;1R", "\x1b[3;3R", "\x1b[4;1R"});
  TerminalConsole con(slave, slave, slave, 10000);
  con.printf("\n");
  EXPECT_TRUE(con.double_width());
  EXPECT_EQ(con.width(), 15);
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 3);
  con.cprintf("%s", cp866_from_utf8("aж").c_str());
  con.gotoxy(15, 3);
  con.putch('z');
  // A resize keeps the rule.
  winsize ws{};
  ws.ws_col = 40;
  ws.ws_row = 12;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  raise(SIGWINCH);
  EXPECT_EQ(con.wherey(), 4);
  EXPECT_EQ(con.width(), 20);
  const std::string out = terminal.stop();
  EXPECT_NE(out.find(std::string(kProbe) + "a \xD0\xB6\x1b[3;29Hz \x1b[4;1H"), std::string::npos)
      << out;
}

// Kept, the terminal's last row is out of the screen: taken before the position is asked, so
// that the reply tells where the cursor is once the screen has scrolled; its text drawn without
// moving the cursor; given back blank at the end.
TEST_F(OnPty, KeptRowIsTakenBeforeThePositionIsAskedAndGivenBackAtTheEnd) {
  const std::string text = cp866_from_utf8("кот -> кит");
  AnsweringTerminal terminal(master, {"\x1b[4;6R"});
  {
    TerminalConsole con(slave, slave, slave, 10000, BottomRow::kept);
    EXPECT_TRUE(con.has_row());
    EXPECT_EQ(con.height(), 9);
    EXPECT_EQ(con.wherex(), 6);
    EXPECT_EQ(con.wherey(), 4);
    con.show_row(text);
    con.putch('a');
  }
  const TerminalWriter row = kept_row_writer(30, 10);
  EXPECT_EQ(terminal.stop(), "\x1b[0m" + row.keep_row("") + "\x1b[6n" + row.row_text(text) + "a" +
                                 row.free_row() + "\x1b[0m");
}

// A terminal that leaves the cursor on its last row anyway: the screen's last row is taken, and
// the next move says so.
TEST_F(OnPty, ReportOnTheKeptRowIsTakenAsTheScreensLastRow) {
  AnsweringTerminal terminal(master, {"\x1b[10;3R"});
  TerminalConsole con(slave, slave, slave, 10000, BottomRow::kept);
  EXPECT_EQ(con.wherex(), 3);
  EXPECT_EQ(con.wherey(), 9);
  con.putch('b');
  const std::string out = terminal.stop();
  EXPECT_EQ(out.substr(out.size() - 7), "\x1b[9;3Hb");
}

// After a resize the region is set again and the text redrawn on the new last row; on a terminal
// of fewer than three rows the whole screen is the checker's again, until it grows.
TEST_F(OnPty, ResizeTakesTheRowAgainOrGivesItBack) {
  // Each reply with a key, so that the next coordinates are taken from it.
  AnsweringTerminal terminal(master, {"\x1b[2;2R", "\x1b[3;4Rk", "\x1b[2;4Rk", "\x1b[5;4Rk"});
  TerminalConsole con(slave, slave, slave, 10000, BottomRow::kept);
  con.show_row("abc");
  ASSERT_NO_FATAL_FAILURE(resize_pty(master, 40, 12));
  EXPECT_EQ(con.getche().byte, 'k');
  EXPECT_EQ(con.wherey(), 3);
  EXPECT_TRUE(con.has_row());
  EXPECT_EQ(con.height(), 11);
  ASSERT_NO_FATAL_FAILURE(resize_pty(master, 40, 2));
  EXPECT_EQ(con.getche().byte, 'k');
  EXPECT_EQ(con.wherey(), 2);
  EXPECT_FALSE(con.has_row());
  EXPECT_EQ(con.height(), 2);
  con.show_row("xyz");
  ASSERT_NO_FATAL_FAILURE(resize_pty(master, 40, 12));
  EXPECT_EQ(con.getche().byte, 'k');
  EXPECT_EQ(con.wherey(), 5);
  EXPECT_TRUE(con.has_row());
  const std::string out = terminal.stop();
  const TerminalWriter high = kept_row_writer(40, 12);
  const std::size_t first = out.find(high.keep_row("abc") + "\x1b[6n");
  const std::size_t back = out.find(high.full_region() + "\x1b[6n", first);
  const std::size_t again = out.find(high.keep_row("xyz") + "\x1b[6n", back);
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_NE(back, std::string::npos) << out;
  EXPECT_NE(again, std::string::npos) << out;
  EXPECT_EQ(out.find("xyz"), again + high.keep_row("xyz").find("xyz")) << "drawn only when kept";
  resize_pty(master, 30, 10);
}

// The width of a Cyrillic letter is measured as ever, on the row the line feeds bring the cursor
// to at the region's bottom, and the screen keeps its height.
TEST_F(OnPty, WidthIsMeasuredInTheRegionWithTheRowKept) {
  for (const bool wide : {false, true}) {
    drain(master);
    AnsweringTerminal terminal(master, {"\x1b[9;1R", wide ? "\x1b[9;3R" : "\x1b[9;2R"});
    {
      TerminalConsole con(slave, slave, slave, 10000, BottomRow::kept);
      con.printf("\n\n");
      EXPECT_EQ(con.double_width(), wide);
      EXPECT_EQ(con.width(), wide ? 15 : 30);
      EXPECT_EQ(con.height(), 9);
      EXPECT_EQ(con.wherey(), 9);
    }
    const TerminalWriter row = kept_row_writer(30, 10);
    EXPECT_EQ(terminal.stop(), "\x1b[0m" + row.keep_row("") + "\x1b[6n\n\n" + std::string(kProbe) +
                                   row.free_row() + "\x1b[0m")
        << wide;
  }
}

// A report that comes late: the row's bytes, said between save and restore, are no moves, so the
// model is put right from the moves drawn since the query alone.
TEST_F(OnPty, LateReportWithTheRowKept) {
  ASSERT_NO_FATAL_FAILURE(type_ahead(""));
  TerminalConsole con(slave, slave, slave, 20, BottomRow::kept);
  EXPECT_EQ(con.wherey(), 9);
  put(master, "k");
  EXPECT_EQ(con.getche().byte, 'k');
  con.show_row("row");
  con.cprintf("ab");
  put(master, "\x1b[1;2R");
  con.delay(50);
  put(master, "x");
  EXPECT_EQ(con.getche().byte, 'x');
  EXPECT_EQ(con.wherex(), 6);
  EXPECT_EQ(con.wherey(), 1);
  EXPECT_EQ(con.screen().cell(2, 1).ch, 'k');
  EXPECT_EQ(con.screen().cell(4, 1).ch, 'b');
}

// A text shown before the width is measured is drawn again, two columns a glyph, once it is.
TEST_F(OnPty, RowShownBeforeTheWidthIsKnownIsDrawnAgain) {
  AnsweringTerminal terminal(master, {"\x1b[9;1R", "\x1b[9;3R"});
  {
    TerminalConsole con(slave, slave, slave, 10000, BottomRow::kept);
    con.show_row("ab");
    con.printf("\n");
    EXPECT_TRUE(con.double_width());
  }
  TerminalWriter wide = kept_row_writer(30, 10);
  wide.set_double_width(true);
  const std::string out = terminal.stop();
  EXPECT_NE(out.find(std::string(kProbe) + wide.row_text("ab")), std::string::npos) << out;
}

// A terminal of two rows, TERM=dumb, or no terminal: no row, the whole screen, nothing shown.
TEST_F(OnPty, NoRowOnTwoRowsOrADumbTerminal) {
  struct Case {
    const char* name;
    int rows;
    const char* term;
  };
  const char* term = std::getenv("TERM");
  const std::string saved = term ? term : "";
  for (const Case& c : {Case{"two rows", 2, "xterm"}, Case{"dumb", 10, "dumb"}}) {
    winsize ws{};
    ws.ws_col = 30;
    ws.ws_row = static_cast<unsigned short>(c.rows);
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    setenv("TERM", c.term, 1);
    drain(master);
    {
      TerminalConsole con(slave, slave, slave, 20, BottomRow::kept);
      EXPECT_FALSE(con.has_row()) << c.name;
      EXPECT_EQ(con.height(), c.rows) << c.name;
      drain(master);
      con.show_row("text");
      EXPECT_EQ(drain(master), "") << c.name;
    }
    EXPECT_EQ(drain(master).find("\0337"), std::string::npos) << c.name;
  }
  if (term) {
    setenv("TERM", saved.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

TEST_F(PlainStreams, NoRowWithoutATerminal) {
  {
    TerminalConsole con(in.read, out.write, err.write, 200, BottomRow::kept);
    EXPECT_FALSE(con.has_row());
    EXPECT_EQ(con.height(), 25);
    con.show_row("text");
  }
  EXPECT_EQ(drain(out.read), "\x1b[25;1H\x1b[0m");  // as without the row
}

// Crash signals, sent once raw mode is on: the modes come back, and the signal ends the program
// with its default action, on an alternate stack when the stack itself is used up.
void overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth >= 0) overflow(depth + 1);
  frame[1] = frame[0];
}

TEST_F(OnPtyDeathTest, CrashSignalsRestoreTheModesAndKeepTheirDefaultAction) {
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    EXPECT_EXIT(
        {
          TerminalConsole con(slave, slave, slave, 0);
          raise(sig);
        },
        testing::KilledBySignal(sig), "")
        << sig;
    EXPECT_TRUE(same(modes(), original)) << sig;
    const std::string out = drain(master);
    EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m") << sig;
  }
}

TEST_F(OnPtyDeathTest, StackOverflowRestoresTheModes) {
  EXPECT_EXIT(
      {
        TerminalConsole con(slave, slave, slave, 0);
        overflow(0);
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_TRUE(same(modes(), original));
}

}  // namespace
}  // namespace sc
