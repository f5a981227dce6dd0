// The terminal console. Everything it sends to the terminal (the writer, terminal_writer.cpp,
// makes the sequences; terminal_restore.cpp sends the last one from its handlers):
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

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/dos_keys.h"

namespace sc {
namespace {

// How long a query's reply is waited for in the key stream; after it, the same bytes are keys.
constexpr std::int64_t kQueryOpenMs = 3000;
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

// All of bytes to fd, waiting while it is full; 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes) {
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
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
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
      queries_allowed_(terminal_ && !dumb_terminal()),
      err_on_screen_(same_terminal(out_fd, err_fd)),
      bottom_(bottom),
      row_(queries_allowed_ && keeps_row(bottom, terminal_size(out_fd).second)),
      screen_(terminal_size(out_fd).first, terminal_size(out_fd).second - (row_ ? 1 : 0)),
      writer_(terminal_size(out_fd).first, terminal_size(out_fd).second - (row_ ? 1 : 0)) {
  // The locale's single-byte set, if any, comes in and goes out as its own bytes.
  if (charset_.single_byte()) decoder_.use_single_byte(charset_.upper_half());
  writer_.set_charset(charset_);
  screen_.gotoxy(1, screen_.height());
  if (queries_allowed_) start_queries();
}

TerminalConsole::~TerminalConsole() {
  probe_owed_ = false;
  finish();
  write_all(out_, restore_.on_leave());
  writer_.reset_rendition();
  flush();
}

// ---- Queries and their replies

void TerminalConsole::start_queries() {
  // Until a report comes, the cursor is taken to be in column 1 of the last row.
  writer_.place_relative(screen_.x(), screen_.y());
  writer_.reset_rendition();
  // Before the query, so that its reply tells where the cursor is once the row is taken.
  if (row_) take_row();
  ask_position();
  flush();
  wait_for_replies(position_timeout_ms_);
  settle(false);
  finish();
  // The glyph must fit in the row's first columns without reaching the last two; a terminal
  // that has not told the position in time would not tell the width in time either.
  probe_owed_ = screen_.width() >= 3 && !writer_.relative();
}

// Measures the width of an ambiguous glyph in column 1 of the row the program's own line feed
// has just brought the cursor to, before anything is drawn there: a row the program takes for
// its own, where no wrap, scroll or cell of the user's can be touched wherever it started.
void TerminalConsole::probe_if_due() {
  if (!probe_owed_ || !line_fed_ || screen_.x() != 1) return;
  probe_owed_ = false;
  writer_.move_to(screen_.x(), screen_.y());
  writer_.probe_width();
  queries_.push_back({Query::Kind::width, now_ms(), writer_.log_size()});
  decoder_.expect_position(true);
  flush();
  measuring_ = true;
  wait_for_replies(position_timeout_ms_);
  measuring_ = false;
  if (!writer_.double_width()) return;
  screen_.resize(writer_.cells_across(), screen_.height());
  // A text shown before the width was known is drawn again two columns a glyph.
  if (row_ && !row_text_.empty()) draw_row();
}

void TerminalConsole::ask_position() {
  writer_.ask_position();
  queries_.push_back({Query::Kind::position, now_ms(), writer_.log_size()});
  decoder_.expect_position(true);
  // A report for an earlier query says nothing about the cursor after this one.
  report_.reset();
}

void TerminalConsole::wait_for_replies(int wait_ms) {
  const std::int64_t deadline = now_ms() + wait_ms;
  for (std::int64_t left = wait_ms;
       !queries_.empty() && !input_ended_ && output_error_ == 0 && left > 0;
       left = deadline - now_ms()) {
    pump(static_cast<int>(left));
  }
}

void TerminalConsole::take_reply(const KeyDecoder::Event& event) {
  if (queries_.empty()) return;
  const Query query = queries_.front();
  queries_.pop_front();
  decoder_.expect_position(!queries_.empty());
  if (query.kind == Query::Kind::width) {
    // Measured only while nothing has been drawn: the whole screen's layout depends on it. The
    // glyph was drawn from column 1.
    if (measuring_) writer_.set_double_width(event.col == 3);
    return;
  }
  const bool latest = std::none_of(queries_.begin(), queries_.end(),
                                   [](const Query& q) { return q.kind == Query::Kind::position; });
  if (!latest) return;
  report_ = Report{event.col, event.row, query.mark};
}

// Takes a position report into the model: the cursor is the report plus every move sent since
// its query. What was drawn meanwhile went to the terminal by relative moves, so the model's
// cells move by the same amount as its cursor. Never while coordinates are out.
void TerminalConsole::settle(bool coordinates_out) {
  if (!report_ || coordinates_out) return;
  const Report report = *report_;
  report_.reset();
  const auto now = writer_.replay(report.col, report.row, report.mark);
  if (!now) return;
  const auto [col, row] = *now;
  const int x = std::clamp(writer_.double_width() ? (col + 1) / 2 : col, 1, screen_.width());
  const int y = std::clamp(row, 1, screen_.height());
  if (writer_.log_size() > report.mark) screen_.shift(x - screen_.x(), y - screen_.y());
  screen_.gotoxy(x, y);
  const int column = writer_.double_width() ? 2 * x - 1 : x;
  // A cursor on the kept row is not where the screen can have it.
  if (column == col && y == row && (!row_ || report.row <= screen_.height())) {
    writer_.place(x, y);
  } else {
    writer_.forget_cursor();
  }
}

void TerminalConsole::expire_queries(std::int64_t now) {
  while (!queries_.empty() && now - queries_.front().sent_ms >= kQueryOpenMs)
    queries_.pop_front();
  decoder_.expect_position(!queries_.empty());
}

// ---- Input

Key TerminalConsole::getche() {
  for (;;) {
    // Nothing typed can be shown any more: the run ends as on a read error.
    if (output_error_ != 0) return Key{Key::Kind::read_error, 0};
    sync();
    settle(coordinates_out_);
    if (!keys_.empty()) break;
    if (input_ended_) return Key{end_kind_, 0};
    pump(-1);
  }
  coordinates_out_ = false;
  const Key key = keys_.front();
  keys_.pop_front();
  put(key.byte, Stream::console);
  finish();
  return key;
}

int TerminalConsole::wherex() {
  sync();
  if (!coordinates_out_) {
    if (report_ == std::nullopt && !queries_.empty()) pump(0);
    settle(false);
  }
  coordinates_out_ = true;
  return screen_.x();
}

int TerminalConsole::wherey() {
  wherex();
  return screen_.y();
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
    if (std::any_of(keys_.begin(), keys_.end(),
                    [](const Key& k) { return k.byte == dos::kCtrlC; })) {
      return false;
    }
    if (ready) return true;
    ready = pump(-1, fd);
  }
}

// Takes what the signal handlers noticed (a resize, a continue) and an owed position report.
void TerminalConsole::sync() {
  take_signals();
  if (!position_owed_) return;
  position_owed_ = false;
  ask_position();
  flush();
  wait_for_replies(position_timeout_ms_);
  settle(coordinates_out_);
  finish();
}

// A resize or a continue noticed by the signal handlers; raw mode back once in the foreground.
void TerminalConsole::take_signals() {
  if (restore_.take_resize()) take_resize();
  if (restore_.take_continue()) resume_owed_ = terminal_;
  if (resume_owed_ && restore_.resume()) take_continue();
}

// Stopped, the terminal lost the rendition and the set-up, and its cursor moved with the shell's
// output: all sent again, the cursor asked before the next key.
void TerminalConsole::take_continue() {
  resume_owed_ = false;
  flush();
  write_all(out_, restore_.on_return());
  writer_.reset_rendition();
  if (queries_allowed_) {
    writer_.place_relative(screen_.x(), screen_.y());
    position_owed_ = true;
  }
}

void TerminalConsole::take_resize() {
  const auto [columns, rows] = terminal_size(out_);
  const bool had_row = row_;
  row_ = queries_allowed_ && keeps_row(bottom_, rows);
  const int screen_rows = row_ ? rows - 1 : rows;
  writer_.resize(columns, screen_rows);
  screen_.resize(writer_.cells_across(), screen_rows);
  // Terminals differ in what a resize does to the region: it is set again, or given back when
  // the terminal has become too low to keep a row.
  if (row_) {
    take_row();
  } else if (had_row) {
    writer_.send(writer_.full_region());
    restore_.set_extra_bytes("", "");
  }
  // The terminal may have reflowed and moved its cursor: ask where it is before the next key, and
  // until the report comes move from where the model has it.
  if (queries_allowed_) {
    writer_.place_relative(screen_.x(), screen_.y());
    position_owed_ = true;
  }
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
  const int decoder_timeout = decoder_.timeout_ms(now_ms());
  if (decoder_timeout >= 0 && (timeout < 0 || decoder_timeout < timeout)) timeout = decoder_timeout;
  if (count == 0 && timeout < 0) return false;  // nothing could ever wake us

  const int ready = poll(fds.data(), count, timeout);
  take_signals();
  if (ready > 0 && input >= 0 && fds[static_cast<std::size_t>(input)].revents != 0) read_input();
  take_events();
  return ready > 0 && data_fd >= 0 && fds[data].revents != 0;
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
  const std::int64_t now = now_ms();
  expire_queries(now);
  while (const auto event = decoder_.next(now)) {
    switch (event->kind) {
      case KeyDecoder::Event::Kind::key:
        keys_.push_back(Key{Key::Kind::byte, event->byte, event->typed});
        break;
      case KeyDecoder::Event::Kind::position:
        take_reply(*event);
        break;
    }
  }
}

// ---- Output

void TerminalConsole::show_row(std::string_view cp866) {
  take_signals();
  row_text_ = cp866;
  if (!row_) return;
  draw_row();
  flush();
}

void TerminalConsole::draw_row() {
  writer_.send(writer_.row_text(row_text_));
  restore_.set_extra_bytes(writer_.free_row(), writer_.keep_row(row_text_));
}

void TerminalConsole::take_row() {
  const std::string keep = writer_.keep_row(row_text_);
  writer_.send(keep);
  restore_.set_extra_bytes(writer_.free_row(), keep);
}

void TerminalConsole::putch(unsigned char c) {
  take_signals();
  put(c, Stream::console);
  finish();
}

void TerminalConsole::write_console(std::span<const unsigned char> bytes) {
  take_signals();
  for (const unsigned char c : bytes)
    put(c, Stream::console);
  finish();
}

void TerminalConsole::write_stdout(std::span<const unsigned char> bytes) {
  take_signals();
  for (const unsigned char c : bytes)
    put(c, Stream::standard_output);
  finish();
}

void TerminalConsole::textcolor(int c) {
  screen_.textcolor(c);
}

void TerminalConsole::gotoxy(int x, int y) {
  take_signals();
  if (screen_.gotoxy(x, y)) finish();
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
  write_all(err_, report);  // a report that cannot be written is lost; the check goes on
}

void TerminalConsole::put(unsigned char c, Stream stream) {
  const Change change = screen_.put(c, stream);
  if (c == '\n') line_fed_ = true;
  // Drawn before the width is known: one column a cell, as the layout already is.
  if (change.drawn_x != 0) probe_owed_ = false;
  if (change.bell) writer_.bell();
  if (change.drawn_x != 0) writer_.draw(change.drawn_x, change.drawn_y, change.drawn);
  if (change.scrolled) writer_.scroll(screen_.attribute());
}

// Ends an operation: the terminal's cursor to the model's, and one write.
void TerminalConsole::finish() {
  writer_.move_to(screen_.x(), screen_.y());
  probe_if_due();
  flush();
}

void TerminalConsole::flush() {
  if (writer_.empty()) return;
  const std::string bytes = writer_.take();
  if (output_error_ == 0) output_error_ = write_all(out_, bytes);
}

std::unique_ptr<Console> make_terminal_console(BottomRow bottom) {
  return std::make_unique<TerminalConsole>(0, 1, 2, TerminalConsole::kPositionTimeoutMs, bottom);
}

}  // namespace sc
