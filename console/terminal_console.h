// The console on a Linux terminal: the DOS screen model kept in memory and mirrored to the
// terminal, keys decoded from the terminal's bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "console/charset.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"

namespace sc {

class TerminalConsole final : public Console {
 public:
  // Takes over the terminal: when in and out are both terminals, raw mode and the start-up
  // cursor position report (no answer within position_timeout_ms: column 1 of the last row);
  // otherwise plain streams, 80 x 25 unless out is a terminal. The terminal is restored by the
  // destructor, at exit() and on SIGTERM, SIGHUP, SIGINT and SIGQUIT (which end the program with
  // 128 + the signal). One console at a time.
  explicit TerminalConsole(int in_fd = 0, int out_fd = 1, int err_fd = 2,
                           int position_timeout_ms = 200);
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

  // Whether the terminal is driven (raw mode and position reports) or plain streams are used.
  bool drives_terminal() const { return terminal_; }
  int width() const { return screen_.width(); }
  int height() const { return screen_.height(); }
  const Screen& screen() const { return screen_; }

 protected:
  void write_console(std::span<const unsigned char> bytes) override;
  void write_stdout(std::span<const unsigned char> bytes) override;

 private:
  void install_handlers();
  void enter_raw_mode();
  void restore();

  // Takes a resize noticed by the SIGWINCH handler and an owed position report.
  void sync();
  void take_resize();
  void ask_position();
  // Waits up to wait_ms (-1: no limit) for input, a resize or a decoder time-out, and takes
  // whatever came into the type-ahead.
  void pump(int wait_ms);
  void read_input();
  void take_events();

  void put(unsigned char c, Stream stream);
  void draw(int x, int y, Cell cell);
  void scroll_terminal();
  void move_to(int x, int y);
  void set_rendition(Attr attr);
  // Ends an operation: the terminal's cursor to the model's, and one write.
  void finish();
  void flush();

  int in_;
  int out_;
  int err_;
  int position_timeout_ms_;
  bool terminal_ = false;
  bool err_on_screen_ = false;
  Screen screen_;
  Charset charset_ = Charset::from_locale();
  KeyDecoder decoder_;
  std::deque<unsigned char> keys_;
  bool input_ended_ = false;
  Key::Kind end_kind_ = Key::Kind::end_of_input;
  bool position_owed_ = false;
  bool awaiting_position_ = false;
  std::optional<KeyDecoder::Event> position_;
  int winch_pipe_[2] = {-1, -1};

  // What the terminal is known to show; 0 or nullopt when unknown.
  int term_x_ = 0;
  int term_y_ = 0;
  std::optional<Attr> term_attr_;
  std::string pending_;  // output not yet written
};

// The console the programs run on, over standard input, output and error.
std::unique_ptr<Console> make_terminal_console();

}  // namespace sc
