// The console on a Linux terminal: the DOS screen model kept in memory and mirrored to the
// terminal, keys decoded from the terminal's bytes. The model and the account of the terminal's
// replies are TerminalLedger's; this class does the system calls: raw mode, the reads, the
// writes, the waits and the signals.
#pragma once

#include <cerrno>
#include <memory>
#include <string_view>

#include "console/charset.h"
#include "console/console.h"
#include "console/screen.h"
#include "console/terminal_ledger.h"
#include "console/terminal_restore.h"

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
  bool has_row() const override { return ledger_.has_row(); }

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
  int width() const { return ledger_.screen().width(); }
  int height() const { return ledger_.screen().height(); }
  const Screen& screen() const { return ledger_.screen(); }
  // Each cell two terminal columns wide: the terminal draws ambiguous-width glyphs wide.
  bool double_width() const { return ledger_.double_width(); }

 protected:
  void write_console(std::span<const unsigned char> bytes) override;
  void write_stdout(std::span<const unsigned char> bytes) override;

 private:
  // Waits for the replies the ledger waits for, each wait up to the position time-out.
  void wait_for_replies();

  // What the signal handlers noticed (a resize, a continue), and an owed position report.
  void sync();
  void take_signals();
  void take_continue();
  // Input: waits up to wait_ms (-1: no limit) for input, a resize, a decoder or query time-out,
  // and takes whatever came into the type-ahead; with data_fd (-1: none) watched too, true when
  // it is readable.
  bool pump(int wait_ms, int data_fd = -1);
  void read_input();

  // Output: the operation ended, the waits it began waited for, one write.
  void finish();
  void flush();

  int in_;
  int out_;
  int err_;
  int position_timeout_ms_;
  TerminalRestore restore_;
  Charset charset_ = Charset::from_locale();
  bool terminal_ = false;
  bool err_on_screen_ = false;
  TerminalLedger ledger_;
  bool input_ended_ = false;
  Key::Kind end_kind_ = Key::Kind::end_of_input;
  bool resume_owed_ = false;  // continued, raw mode not yet back (in the background)
  int output_error_ = 0;
};

// The console the programs run on, over standard input, output and error.
std::unique_ptr<Console> make_terminal_console(BottomRow bottom = BottomRow::screen);

}  // namespace sc
