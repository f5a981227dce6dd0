// The terminal console. Everything it sends to the terminal (the writer, terminal_writer.cpp,
// makes the sequences; the ledger, terminal_ledger.cpp, decides when a query is sent and what
// its reply means; terminal_restore.cpp sends the last one from its handlers):
//
//   ESC [ row ; col H      move the cursor (CUP), while its position is known; sent instead of
//                          trusting the terminal's pending wrap at the last column, after any
//                          resize and before a scroll
//   ESC [ n A / B / C / D  move the cursor up, down, right, left (CUU CUD CUF CUB; n left out
//   CR (13)                when 1), and to column 1: the moves while the position is unknown,
//                          from the start-up or resize query until its report is taken
//   ESC [ Ps ; ... m       set the rendition (SGR): 0 reset (when the rendition is unknown),
//                          30-36 / 90-97 foreground, 39 default foreground (also DOS's light
//                          grey, on every background), 40-47 background, 49 default
//                          background, 5 blink, 25 blink off
//   LF (10)                on the last row only: scroll the screen up one row
//   BEL (7)                the bell
//   text                   each cell's CP866 glyph, one cell at a time, in UTF-8 or in the
//                          locale's single-byte Cyrillic set ('?' for a glyph it lacks); a
//                          blank after a narrow glyph when every cell is two terminal columns
//   At start-up, unless TERM is "dumb", and only on a terminal:
//   ESC [ 0 m              the rendition reset
//   ESC [ 6 n              ask for the cursor position (DSR); the reply ESC [ row ; col R is
//                          taken by the key decoder while a query is open (up to 3 s); again
//                          after each resize and each continue after a stop
//   Then, on the row the program's first line feed brings the cursor to (its start-up line
//   feeds), in column 1, when nothing has been drawn yet: a row of the program's own, so no
//   wrap, scroll or cell of the user's screen is touched wherever the cursor started:
//   CR  Ж  ESC [ 6 n  CR  ESC [ 2 X
//                          draw an ambiguous-width glyph in column 1, ask where the cursor went
//                          (column 2 or 3), back to column 1 and erase the two columns the glyph
//                          may cover; none on a screen under three columns or while the
//                          start-up position report has not come
//   ESC [ 0 m              at every way out and every stop: the rendition reset; again when
//                          continued
//   Only with the bottom row kept (a terminal driven and asked, of at least three rows, n of
//   them), each group between ESC 7 and ESC 8 (DECSC, DECRC), so that no absolute move is
//   needed while the position is unknown:
//   ESC 7 ESC [ r ESC 8  LF  ESC [ A  ESC 7 ESC [ 1 ; n-1 r  ESC [ n ; 1 H  ESC [ 0 m  text
//   ESC [ K  ESC 8         take the row: the full scroll region (DECSTBM), a line feed and a
//                          step up (on the last row the screen scrolls up a line and the cursor
//                          keeps its text; elsewhere nothing moves), the region set to the rows
//                          above the last, the row's text in the default colours (glyphs as
//                          cells have them, cut before the last column), the rest of the row
//                          erased (EL); at start-up before the position is asked, after each
//                          resize and each continue
//   ESC 7 ESC [ n ; 1 H ESC [ 0 m text ESC [ K ESC 8
//                          a new text on the row
//   ESC 7 ESC [ r ESC [ n ; 1 H ESC [ 0 m ESC [ K ESC 8
//                          at every way out and every stop, before the rendition reset: the
//                          full region back and the row blank
//   ESC 7 ESC [ r ESC 8    after a resize to fewer than three rows: the full region back
//
// Termios, on standard input only: raw mode while both standard input and output are terminals,
// the saved modes put back on every way out and every stop, raw mode again when continued in
// the terminal's foreground (terminal_restore.cpp).

#include "console/terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace sc {
namespace {

// How often a program continued in the background looks whether it is in the foreground.
constexpr int kForegroundLookMs = 100;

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

// A terminal that understands no escape sequence is asked nothing.
bool dumb_terminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

// All of bytes to fd, waiting while it is full; false, with errno set, when a write failed.
[[nodiscard]] bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

}  // namespace

TerminalConsole::TerminalConsole(int in_fd, int out_fd, int err_fd, int position_timeout_ms,
                                 BottomRow bottom)
    : in_(in_fd),
      out_(out_fd),
      err_(err_fd),
      position_timeout_ms_(position_timeout_ms),
      restore_(out_fd),
      terminal_(isatty(in_fd) && isatty(out_fd) && restore_.enter_raw_mode(in_fd)),
      err_on_screen_(same_terminal(out_fd, err_fd)),
      ledger_(terminal_size(out_fd).first, terminal_size(out_fd).second, charset_,
              terminal_ && !dumb_terminal(), bottom) {
  ledger_.start(now_ms());
  wait_for_replies();
}

TerminalConsole::~TerminalConsole() {
  ledger_.leaving();
  finish();
  static_cast<void>(write_all(out_, restore_.on_leave()));  // nowhere left to tell a failure
  ledger_.reset_rendition();
  flush();
}

void TerminalConsole::wait_for_replies() {
  for (flush(); ledger_.waiting(); flush()) {
    const std::int64_t deadline = now_ms() + position_timeout_ms_;
    for (std::int64_t left = position_timeout_ms_;
         ledger_.awaiting_reply() && !input_ended_ && output_error_ == 0 && left > 0;
         left = deadline - now_ms()) {
      pump(static_cast<int>(left));
    }
    ledger_.end_wait(now_ms());
  }
}

// ---- Input

Key TerminalConsole::getche() {
  for (;;) {
    // Nothing typed can be shown any more: the run ends as on a read error.
    if (output_error_ != 0) return Key{Key::Kind::read_error, 0};
    sync();
    ledger_.take_report();
    if (ledger_.has_key()) break;
    if (input_ended_) return Key{end_kind_, 0};
    pump(-1);
  }
  const Key key = ledger_.take_key();
  finish();
  return key;
}

int TerminalConsole::wherex() {
  sync();
  if (ledger_.report_due()) pump(0);
  return ledger_.hand_out();
}

int TerminalConsole::wherey() {
  wherex();
  return ledger_.screen().y();
}

void TerminalConsole::delay(int ms) {
  finish();
  const std::int64_t deadline = now_ms() + ms;
  for (std::int64_t left = ms; left > 0 && output_error_ == 0; left = deadline - now_ms()) {
    pump(static_cast<int>(left));
  }
}

bool TerminalConsole::wait_for_data(int fd) {
  for (bool ready = false;;) {
    if (ledger_.ctrl_c_waiting()) return false;
    if (ready) return true;
    ready = pump(-1, fd);
  }
}

void TerminalConsole::sync() {
  take_signals();
  if (ledger_.ask_if_owed(now_ms())) wait_for_replies();
}

// A resize or a continue noticed by the signal handlers; raw mode back once in the foreground.
void TerminalConsole::take_signals() {
  if (restore_.take_resize()) {
    const auto [columns, rows] = terminal_size(out_);
    ledger_.resize(columns, rows);
  }
  if (restore_.take_continue()) resume_owed_ = terminal_;
  if (resume_owed_ && restore_.resume()) take_continue();
}

// Stopped, the terminal lost the set-up: sent again.
void TerminalConsole::take_continue() {
  resume_owed_ = false;
  flush();
  static_cast<void>(write_all(out_, restore_.on_return()));  // the next flush tells it
  ledger_.continued();
}

bool TerminalConsole::pump(int wait_ms, int data_fd) {
  flush();
  if (output_error_ != 0 && data_fd < 0) return false;
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  int input = -1;
  if (!input_ended_) {
    input = static_cast<int>(count);
    fds[count++] = pollfd{in_, POLLIN, 0};
  }
  if (restore_.wait_fd() >= 0) fds[count++] = pollfd{restore_.wait_fd(), POLLIN, 0};
  const std::size_t data = count;
  if (data_fd >= 0) fds[count++] = pollfd{data_fd, POLLIN, 0};
  int timeout = wait_ms;
  // Brought to the foreground, a continued program may get no signal: it looks now and then.
  if (resume_owed_ && (timeout < 0 || timeout > kForegroundLookMs)) timeout = kForegroundLookMs;
  const int decoder_timeout = ledger_.timeout_ms(now_ms());
  if (decoder_timeout >= 0 && (timeout < 0 || decoder_timeout < timeout)) timeout = decoder_timeout;
  if (count == 0 && timeout < 0) return false;  // nothing could ever wake us

  const int ready = poll(fds.data(), count, timeout);
  take_signals();
  if (ready > 0 && input >= 0 && fds[static_cast<std::size_t>(input)].revents != 0) read_input();
  ledger_.take_events(now_ms());
  return ready > 0 && data_fd >= 0 && fds[data].revents != 0;
}

void TerminalConsole::read_input() {
  std::array<unsigned char, 4096> buffer;
  const ssize_t n = read(in_, buffer.data(), buffer.size());
  if (n > 0) {
    ledger_.feed({buffer.data(), static_cast<std::size_t>(n)}, now_ms());
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    input_ended_ = true;
    end_kind_ = n == 0 ? Key::Kind::end_of_input : Key::Kind::read_error;
    ledger_.end_input();
  }
}

// ---- Output

void TerminalConsole::show_row(std::string_view cp866) {
  take_signals();
  if (ledger_.show_row(cp866)) flush();
}

void TerminalConsole::putch(unsigned char c) {
  take_signals();
  ledger_.put(c, Stream::console);
  finish();
}

void TerminalConsole::write_console(std::span<const unsigned char> bytes) {
  take_signals();
  for (const unsigned char c : bytes)
    ledger_.put(c, Stream::console);
  finish();
}

void TerminalConsole::write_stdout(std::span<const unsigned char> bytes) {
  take_signals();
  for (const unsigned char c : bytes)
    ledger_.put(c, Stream::standard_output);
  finish();
}

void TerminalConsole::textcolor(int c) {
  ledger_.textcolor(c);
}

void TerminalConsole::gotoxy(int x, int y) {
  take_signals();
  if (ledger_.gotoxy(x, y)) finish();
}

void TerminalConsole::perror(const char* s, int err) {
  std::string report = s;
  report += ": ";
  report += std::strerror(err);
  report += '\n';
  if (err_on_screen_) {
    // The system's text is in the locale's set (Russian under a Russian locale); the screen's
    // is CP866.
    const std::string shown = charset_.to_cp866(report);
    write_stdout({reinterpret_cast<const unsigned char*>(shown.data()), shown.size()});
    return;
  }
  finish();
  static_cast<void>(
      write_all(err_, report));  // a report that cannot be written is lost; the check goes on
}

// Ends an operation: the terminal's cursor to the model's, a width measured if due, one write.
void TerminalConsole::finish() {
  ledger_.finish(now_ms());
  wait_for_replies();
}

// The kept row's bytes for the ways out as they change, before the bytes that change them.
void TerminalConsole::flush() {
  if (const auto row = ledger_.take_row_bytes()) restore_.set_extra_bytes(row->leave, row->back);
  if (ledger_.empty()) return;
  const std::string bytes = ledger_.take();
  if (output_error_ == 0 && !write_all(out_, bytes)) output_error_ = errno;
}

std::unique_ptr<Console> make_terminal_console(BottomRow bottom) {
  return std::make_unique<TerminalConsole>(0, 1, 2, TerminalConsole::kPositionTimeoutMs, bottom);
}

}  // namespace sc
