// A console for tests: scripted keys, recorded delays (nothing sleeps), and the screen, cursor
// and both output streams open to assertions.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"

namespace sc {

class VirtualConsole : public Console {
 public:
  // The cursor starts at (1, 1) in the default colours, on a blank screen: width x height, or
  // one row less when the bottom row is kept (see keeps_row).
  explicit VirtualConsole(int width = 80, int height = 25, BottomRow bottom = BottomRow::screen);

  // Queues key bytes (CP866) for getche; when they run out getche reports the end of input.
  void type(std::string_view keys);
  // Makes getche report a read error once the queued keys are used up.
  void fail_reads();
  // Puts the cursor at (x, y) before the program starts (ignored off the screen).
  void place_cursor(int x, int y);

  Key getche() override;
  void putch(unsigned char c) override;
  void textcolor(int c) override;
  int wherex() override;
  int wherey() override;
  void gotoxy(int x, int y) override;
  void delay(int ms) override;
  // Recorded in stderr_bytes() and drawn on the screen as standard output, as a DOS console
  // shows its error stream.
  void perror(const char* s, int err) override;
  void show_row(std::string_view cp866) override;
  bool has_row() const override { return has_row_; }

  int width() const;
  int height() const;
  Cell cell(int x, int y) const;
  // The characters of row y (CP866), trailing blanks removed.
  std::string row(int y) const;
  Attr attribute() const;
  const Screen& screen() const { return screen_; }
  // Every delay asked for, in order.
  const std::vector<int>& delays() const;
  // Everything written to standard output and standard error, as bytes.
  const std::string& stdout_bytes() const;
  const std::string& stderr_bytes() const;
  int bells() const;
  // The kept row's text as a terminal this wide shows it (CP866: never in the last column), and
  // how many times it was shown.
  const std::string& kept_row() const { return kept_row_; }
  int rows_shown() const { return rows_shown_; }
  // Keys typed but not read yet.
  std::size_t keys_left() const { return keys_.size(); }

 protected:
  void write_console(std::span<const unsigned char> bytes) override;
  void write_stdout(std::span<const unsigned char> bytes) override;

 private:
  void put(unsigned char c, Stream stream);

  bool has_row_;
  Screen screen_;
  std::string kept_row_;
  int rows_shown_ = 0;
  std::deque<unsigned char> keys_;
  bool fail_reads_ = false;
  bool after_zero_ = false;  // the last key read was an extended key's zero byte
  std::vector<int> delays_;
  std::string stdout_;
  std::string stderr_;
  int bells_ = 0;
};

}  // namespace sc
