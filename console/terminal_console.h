// The console on a Linux terminal: the DOS screen model kept in memory and mirrored to the
// terminal, keys decoded from the terminal's bytes.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/charset.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_restore.h"
#include "console/terminal_writer.h"

namespace sc {

class TerminalConsole final : public Console {
 public:
  static constexpr int kPositionTimeoutMs = 200;
  // Takes over the terminal: when in and out are both terminals, raw mode and the start-up
  // queries (the cursor position now, the width of an ambiguous-width glyph in column 1 of the
  // row the first line feed written brings the cursor to, before anything is drawn; none when
  // TERM is "dumb"). With no position report within position_timeout_ms the cursor is
  // taken to be in column 1 of the last row and the console draws by relative moves until a late
  // report puts it right. Otherwise plain streams, 80 x 25 unless out is a terminal. The terminal
  // is restored by the destructor and on every way out (see TerminalRestore). One console at a
  // time. With the bottom row kept, on a terminal driven and asked (not "dumb") of at least three
  // rows, the screen is the rows above the last, which is kept for show_row: a scroll region,
  // taken again after a resize or a continue, given back blank on every way out.
  explicit TerminalConsole(int in_fd = 0, int out_fd = 1, int err_fd = 2,
                           int position_timeout_ms = kPositionTimeoutMs,
                           BottomRow bottom = BottomRow::screen);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  Key getche() override;
  void putch(unsigned char c) override;
  void textcolor(int c) override;
  int wherex() override;
  int wherey() override;
  void gotoxy(int x, int y) override;
  void delay(int ms) override;
  void perror(const char* s, int err) override;
  void show_row(std::string_view cp866) override;
  bool has_row() const override { return row_; }

  // For a data read that would block: waits until fd is readable, reading the terminal
  // meanwhile, so that keys typed then stay in the type-ahead in order. False, at once, when a
  // Ctrl-C is among the keys waiting.
  bool wait_for_data(int fd);
  // False, with errno set, once a write to standard output has failed. After a failure nothing
  // more is written, and getche returns a read error so that the run ends.
  bool output_written() const {
    if (output_error_ != 0) errno = output_error_;
    return output_error_ == 0;
  }

  // Whether the terminal is driven (raw mode and position reports) or plain streams are used.
  bool drives_terminal() const { return terminal_; }
  int width() const { return screen_.width(); }
  int height() const { return screen_.height(); }
  const Screen& screen() const { return screen_; }
  // Each cell two terminal columns wide: the terminal draws ambiguous-width glyphs wide.
  bool double_width() const { return writer_.double_width(); }

 protected:
  void write_console(std::span<const unsigned char> bytes) override;
  void write_stdout(std::span<const unsigned char> bytes) override;

 private:
  // A query whose reply is still owed.
  struct Query {
    enum class Kind : unsigned char { position, width } kind;
    std::int64_t sent_ms;
    std::size_t mark;  // the writer's log when it was sent
  };
  // A position report not yet taken into the model.
  struct Report {
    int col, row;
    std::size_t mark;
  };

  // Queries and replies.
  void start_queries();
  void probe_if_due();
  void ask_position();
  void wait_for_replies(int wait_ms);
  void take_reply(const KeyDecoder::Event& event);
  void settle(bool coordinates_out);
  void expire_queries(std::int64_t now);

  // Input: waits up to wait_ms (-1: no limit) for input, a resize, a decoder or query time-out,
  // and takes whatever came into the type-ahead.
  void sync();
  void take_signals();
  void take_resize();
  void take_continue();
  // With data_fd (-1: none) watched too; true when it is readable.
  bool pump(int wait_ms, int data_fd = -1);
  void read_input();
  void take_events();

  // The kept row taken (again) with its text, and what the ways out and a continue send.
  void take_row();
  // The row's text drawn again, and what a continue sends made anew.
  void draw_row();

  // Output: the model changed, the writer told, one write.
  void put(unsigned char c, Stream stream);
  void finish();
  void flush();

  int in_;
  int out_;
  int err_;
  int position_timeout_ms_;
  TerminalRestore restore_;
  Charset charset_ = Charset::from_locale();
  bool terminal_ = false;
  bool queries_allowed_ = false;
  bool err_on_screen_ = false;
  BottomRow bottom_;
  bool row_ = false;  // the terminal's last row is kept, out of the screen
  std::string row_text_;
  Screen screen_;
  TerminalWriter writer_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  bool input_ended_ = false;
  Key::Kind end_kind_ = Key::Kind::end_of_input;
  bool position_owed_ = false;
  bool resume_owed_ = false;  // continued, raw mode not yet back (in the background)
  // Coordinates handed out since the last key: the model's frame must not move under them.
  bool coordinates_out_ = false;
  std::deque<Query> queries_;
  std::optional<Report> report_;
  // The width of an ambiguous glyph is still to be measured, at the first line feed's row.
  bool probe_owed_ = false;
  bool line_fed_ = false;   // a line feed has been written since start-up
  bool measuring_ = false;  // the wait for the width, before anything is drawn
  int output_error_ = 0;
};

// The console the programs run on, over standard input, output and error.
std::unique_ptr<Console> make_terminal_console(BottomRow bottom = BottomRow::screen);

}  // namespace sc
