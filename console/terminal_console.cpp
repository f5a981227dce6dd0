// The terminal console. Everything it sends to the terminal:
//
//   ESC [ row ; col H      move the cursor (CUP); sent instead of trusting the terminal's pending
//                          wrap at the last column, after any resize and before a scroll
//   ESC [ Ps ; ... m       set the rendition (SGR): 0 reset (when the rendition is unknown),
//                          30-37 / 90-97 foreground, 39 default foreground, 40-47 background,
//                          49 default background, 5 blink, 25 blink off
//   ESC [ 6 n              ask for the cursor position (DSR); the reply ESC [ row ; col R is
//                          taken by the key decoder; at start-up and after each resize
//   LF (10)                on the last row only: scroll the screen up one row
//   BEL (7)                the bell
//   text                   each cell's CP866 glyph, one cell at a time, in UTF-8 or in the
//                          locale's single-byte Cyrillic set ('?' for a glyph it lacks)
//   ESC [ 0 m              at every way out: the rendition reset
//
// Termios, on standard input only: raw mode while both standard input and output are terminals,
// the saved modes put back on every way out (destructor, exit(), SIGTERM, SIGHUP, SIGINT and
// SIGQUIT, which end the program with 128 + the signal). SIGWINCH writes a byte to a self-pipe
// that wakes the wait for keys; the size is then read again with TIOCGWINSZ.

#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace sc {
namespace {

constexpr std::array<int, 8> kSgrForeground = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr std::array<int, 8> kSgrBackground = {40, 44, 42, 46, 41, 45, 43, 47};
constexpr std::array<int, 4> kExitSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr char kReset[] = "\x1b[0m";

// What the signal handlers and the exit hook need to put the terminal back. Handlers cannot
// reach the console object, so this one record lives at file scope.
struct RestoreState {
  volatile std::sig_atomic_t raw = 0;  // saved holds the modes to put back
  volatile std::sig_atomic_t resized = 0;
  int tty_fd = -1;
  int out_fd = -1;  // -1 when no console is alive
  int winch_write_fd = -1;
  termios saved{};
  std::array<struct sigaction, kExitSignals.size()> old_exit_actions{};
  struct sigaction old_winch_action {};
  bool exit_hook_registered = false;
};
RestoreState state;

void ignore_result(ssize_t) {}

void restore_modes() {
  if (state.raw) tcsetattr(state.tty_fd, TCSANOW, &state.saved);
  state.raw = 0;
}

// Async-signal-safe: termios back, rendition reset, out.
void on_exit_signal(int sig) {
  restore_modes();
  if (state.out_fd >= 0) ignore_result(write(state.out_fd, kReset, sizeof kReset - 1));
  _exit(128 + sig);
}

// The self-pipe wakes a waiting poll; the flag tells every other operation.
void on_winch(int) {
  const int saved_errno = errno;
  state.resized = 1;
  if (state.winch_write_fd >= 0) ignore_result(write(state.winch_write_fd, "w", 1));
  errno = saved_errno;
}

// For a program that calls exit() while its console is alive.
void at_exit() {
  if (state.out_fd < 0) return;
  restore_modes();
  ignore_result(write(state.out_fd, kReset, sizeof kReset - 1));
}

std::int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The size of the terminal on fd, or 80 x 25.
std::pair<int, int> terminal_size(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    return {ws.ws_col, ws.ws_row};
  }
  return {80, 25};
}

bool same_terminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

}  // namespace

TerminalConsole::TerminalConsole(int in_fd, int out_fd, int err_fd, int position_timeout_ms)
    : in_(in_fd),
      out_(out_fd),
      err_(err_fd),
      position_timeout_ms_(position_timeout_ms),
      terminal_(isatty(in_fd) && isatty(out_fd)),
      err_on_screen_(same_terminal(out_fd, err_fd)),
      screen_(terminal_size(out_fd).first, terminal_size(out_fd).second) {
  // The locale's single-byte set, if any, comes in and goes out as its own bytes.
  if (charset_.single_byte()) decoder_.use_single_byte(charset_.upper_half());
  install_handlers();
  if (terminal_) enter_raw_mode();
  if (terminal_) {
    ask_position();
  } else {
    screen_.gotoxy(1, screen_.height());
  }
}

TerminalConsole::~TerminalConsole() {
  finish();
  pending_ += kReset;
  flush();
  restore();
}

void TerminalConsole::install_handlers() {
  if (pipe2(winch_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) winch_pipe_[0] = winch_pipe_[1] = -1;
  state.out_fd = out_;
  state.winch_write_fd = winch_pipe_[1];
  state.resized = 0;

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_exit_signal;
  for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
    sigaction(kExitSignals[i], &action, &state.old_exit_actions[i]);
  }
  action.sa_handler = on_winch;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &state.old_winch_action);

  if (!state.exit_hook_registered) state.exit_hook_registered = std::atexit(at_exit) == 0;
}

void TerminalConsole::enter_raw_mode() {
  termios modes{};
  if (tcgetattr(in_, &modes) != 0) {
    terminal_ = false;
    return;
  }
  state.saved = modes;
  state.tty_fd = in_;
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_oflag &= ~OPOST;
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  // Marked first, so that a signal arriving in between still puts the saved modes back; the
  // fence keeps the saved modes written before the mark that a handler trusts.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.raw = 1;
  // TCSANOW, not TCSAFLUSH: keys typed before the start are type-ahead.
  if (tcsetattr(in_, TCSANOW, &modes) != 0) {
    state.raw = 0;
    terminal_ = false;
  }
}

void TerminalConsole::restore() {
  if (state.raw) tcsetattr(state.tty_fd, TCSADRAIN, &state.saved);
  state.raw = 0;
  for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
    sigaction(kExitSignals[i], &state.old_exit_actions[i], nullptr);
  }
  sigaction(SIGWINCH, &state.old_winch_action, nullptr);
  state.winch_write_fd = -1;
  state.out_fd = -1;
  for (int& fd : winch_pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

Key TerminalConsole::getche() {
  for (;;) {
    sync();
    if (!keys_.empty()) break;
    if (input_ended_) return Key{end_kind_, 0};
    pump(-1);
  }
  const unsigned char c = keys_.front();
  keys_.pop_front();
  put(c, Stream::console);
  finish();
  return Key{Key::Kind::byte, c};
}

void TerminalConsole::putch(unsigned char c) {
  if (state.resized) take_resize();
  put(c, Stream::console);
  finish();
}

void TerminalConsole::write_console(std::span<const unsigned char> bytes) {
  if (state.resized) take_resize();
  for (const unsigned char c : bytes)
    put(c, Stream::console);
  finish();
}

void TerminalConsole::write_stdout(std::span<const unsigned char> bytes) {
  if (state.resized) take_resize();
  for (const unsigned char c : bytes)
    put(c, Stream::standard_output);
  finish();
}

void TerminalConsole::textcolor(int c) {
  screen_.textcolor(c);
}

int TerminalConsole::wherex() {
  sync();
  return screen_.x();
}

int TerminalConsole::wherey() {
  sync();
  return screen_.y();
}

void TerminalConsole::gotoxy(int x, int y) {
  if (state.resized) take_resize();
  if (screen_.gotoxy(x, y)) finish();
}

void TerminalConsole::delay(int ms) {
  finish();
  const std::int64_t deadline = now_ms() + ms;
  for (std::int64_t left = ms; left > 0; left = deadline - now_ms()) {
    pump(static_cast<int>(left));
  }
}

void TerminalConsole::perror(const char* s, int err) {
  std::string report = s;
  report += ": ";
  report += std::strerror(err);
  report += '\n';
  if (err_on_screen_) {
    write_stdout({reinterpret_cast<const unsigned char*>(report.data()), report.size()});
    return;
  }
  finish();
  std::string_view left = report;
  while (!left.empty()) {
    const ssize_t n = write(err_, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TerminalConsole::sync() {
  if (state.resized) take_resize();
  if (position_owed_) ask_position();
}

void TerminalConsole::take_resize() {
  state.resized = 0;
  if (winch_pipe_[0] >= 0) {
    std::array<char, 64> drain;
    while (read(winch_pipe_[0], drain.data(), drain.size()) > 0) {
    }
  }
  const auto [width, height] = terminal_size(out_);
  screen_.resize(width, height);
  // The terminal may have reflowed and moved its cursor: ask where it is before the next key.
  term_x_ = term_y_ = 0;
  if (terminal_) position_owed_ = true;
}

void TerminalConsole::ask_position() {
  position_owed_ = false;
  pending_ += "\x1b[6n";
  flush();
  decoder_.expect_position(true);
  awaiting_position_ = true;
  position_.reset();
  const std::int64_t deadline = now_ms() + position_timeout_ms_;
  for (std::int64_t left = position_timeout_ms_; !position_ && !input_ended_ && left > 0;
       left = deadline - now_ms()) {
    pump(static_cast<int>(left));
  }
  awaiting_position_ = false;
  decoder_.expect_position(false);
  term_x_ = term_y_ = 0;
  if (position_) {
    const int x = std::clamp(position_->col, 1, screen_.width());
    const int y = std::clamp(position_->row, 1, screen_.height());
    screen_.gotoxy(x, y);
    if (x == position_->col && y == position_->row) term_x_ = x, term_y_ = y;
  } else {
    screen_.gotoxy(1, screen_.height());
  }
  finish();
}

void TerminalConsole::pump(int wait_ms) {
  flush();
  std::array<pollfd, 2> fds{};
  nfds_t count = 0;
  int input = -1;
  if (!input_ended_) {
    input = static_cast<int>(count);
    fds[count++] = pollfd{in_, POLLIN, 0};
  }
  if (winch_pipe_[0] >= 0) fds[count++] = pollfd{winch_pipe_[0], POLLIN, 0};
  int timeout = wait_ms;
  const int decoder_timeout = decoder_.timeout_ms(now_ms());
  if (decoder_timeout >= 0 && (timeout < 0 || decoder_timeout < timeout)) timeout = decoder_timeout;
  if (count == 0 && timeout < 0) return;  // nothing could ever wake us

  const int ready = poll(fds.data(), count, timeout);
  if (state.resized) take_resize();
  if (ready > 0 && input >= 0 && fds[static_cast<std::size_t>(input)].revents != 0) read_input();
  take_events();
}

void TerminalConsole::read_input() {
  std::array<unsigned char, 4096> buffer;
  const ssize_t n = read(in_, buffer.data(), buffer.size());
  if (n > 0) {
    decoder_.feed({buffer.data(), static_cast<std::size_t>(n)}, now_ms());
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    input_ended_ = true;
    end_kind_ = n == 0 ? Key::Kind::end_of_input : Key::Kind::read_error;
    decoder_.finish();
  }
}

void TerminalConsole::take_events() {
  while (const auto event = decoder_.next(now_ms())) {
    if (event->kind == KeyDecoder::Event::Kind::key) {
      keys_.push_back(event->byte);
    } else if (awaiting_position_) {
      position_ = event;
    }
  }
}

void TerminalConsole::put(unsigned char c, Stream stream) {
  const Change change = screen_.put(c, stream);
  if (change.bell) pending_ += '\a';
  if (change.drawn_x != 0) draw(change.drawn_x, change.drawn_y, change.drawn);
  if (change.scrolled) scroll_terminal();
}

void TerminalConsole::draw(int x, int y, Cell cell) {
  move_to(x, y);
  set_rendition(cell.attr);
  charset_.append_glyph(pending_, cell.ch);
  // Past the last column terminals differ (pending wrap): leave the position unknown.
  term_x_ = x < screen_.width() ? x + 1 : 0;
}

void TerminalConsole::scroll_terminal() {
  // From column 1, so the cursor is known after the line feed even where output is post-processed
  // (a line feed written as CR LF).
  move_to(1, screen_.height());
  // Terminals that erase in the current background fill the new row in it at once.
  const Attr attr = screen_.attribute();
  set_rendition(attr);
  pending_ += '\n';
  if (attr != Attr{}) {
    for (int x = 1; x <= screen_.width(); ++x)
      draw(x, screen_.height(), Cell{' ', attr});
  }
}

void TerminalConsole::move_to(int x, int y) {
  if (term_x_ == x && term_y_ == y) return;
  pending_ += "\x1b[";
  append_number(pending_, y);
  pending_ += ';';
  append_number(pending_, x);
  pending_ += 'H';
  term_x_ = x;
  term_y_ = y;
}

void TerminalConsole::set_rendition(Attr attr) {
  if (term_attr_ == attr) return;
  std::string codes;
  const auto add = [&codes](int code) {
    if (!codes.empty()) codes += ';';
    append_number(codes, code);
  };
  const bool known = term_attr_.has_value();
  if (!known) add(0);
  if (attr.fg != Attr::kDefault) {
    if (!known || attr.fg != term_attr_->fg) {
      add(kSgrForeground[attr.fg & 7] + (attr.fg & 8 ? 60 : 0));
    }
  } else if (known && term_attr_->fg != Attr::kDefault) {
    add(39);
  }
  if (attr.bg != Attr::kDefault) {
    if (!known || attr.bg != term_attr_->bg) add(kSgrBackground[attr.bg & 7]);
  } else if (known && term_attr_->bg != Attr::kDefault) {
    add(49);
  }
  if (attr.blink && (!known || !term_attr_->blink)) add(5);
  if (!attr.blink && known && term_attr_->blink) add(25);
  pending_ += "\x1b[";
  pending_ += codes;
  pending_ += 'm';
  term_attr_ = attr;
}

void TerminalConsole::finish() {
  move_to(screen_.x(), screen_.y());
  flush();
}

void TerminalConsole::flush() {
  std::string_view left = pending_;
  while (!left.empty()) {
    const ssize_t n = write(out_, left.data(), left.size());
    if (n > 0) {
      left.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd{out_, POLLOUT, 0};
      poll(&fd, 1, -1);
    } else {
      break;  // the terminal is gone; nothing more can be shown
    }
  }
  pending_.clear();
}

std::unique_ptr<Console> make_terminal_console() {
  return std::make_unique<TerminalConsole>();
}

}  // namespace sc
