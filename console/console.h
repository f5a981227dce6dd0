// The console the checker runs on: the operations of a DOS text console, over one screen and one
// cursor shared by console output and standard output. Columns and rows count from 1.
#pragma once

#include <cstdarg>
#include <span>
#include <string_view>

namespace sc {

// What getche returns: a key byte, or why there is none.
struct Key {
  enum class Kind : unsigned char { byte, end_of_input, read_error };
  Kind kind = Kind::byte;
  unsigned char byte = 0;
  // The character the user typed, on the first key it gives (« on its '"', … on the first of its
  // three '.'); 0 on every other key and on keys that are no text (controls, extended keys).
  char32_t typed = 0;
};

// A cell's colours. The terminal's default colours are values of their own: cells never written
// and the start-up attribute have them.
struct Attr {
  static constexpr unsigned char kDefault = 0xFF;
  unsigned char fg = kDefault;  // DOS colour 0-15, or kDefault
  unsigned char bg = kDefault;  // DOS colour 0-7, or kDefault
  bool blink = false;
  bool operator==(const Attr&) const = default;
};

// Whether the terminal's last row belongs to the screen or is kept below it for one line of text.
enum class BottomRow : unsigned char { screen, kept };

// A row is kept only where the screen above it keeps at least two rows.
constexpr bool keeps_row(BottomRow bottom, int rows) {
  return bottom == BottomRow::kept && rows >= 3;
}

class Console {
 public:
  virtual ~Console() = default;

  // Waits for one key and echoes it as putch does (nothing is echoed when there is no key).
  virtual Key getche() = 0;
  // Writes one byte at the cursor in the text attribute: 7 beeps, 8 steps left (not past
  // column 1), 10 goes one row down, 13 to column 1, anything else is drawn and the cursor
  // advances, wrapping past the last column and scrolling past the last row.
  virtual void putch(unsigned char c) = 0;
  // Formats as printf and writes the bytes as putch does (a line feed gets no carriage return).
  void cprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Foreground c & 15 and blink c & 0x80; the background is kept.
  virtual void textcolor(int c) = 0;
  virtual int wherex() = 0;
  virtual int wherey() = 0;
  // Does nothing when (x, y) is off the screen.
  virtual void gotoxy(int x, int y) = 0;
  // Blocks for ms milliseconds; keys typed meanwhile wait for later getche calls.
  virtual void delay(int ms) = 0;
  // Standard output: "\n" is carriage return and line feed, "\b" steps left without erasing;
  // characters are drawn in the colours their cells already have.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The system-error report: "s: <text of err>\n" on standard error.
  virtual void perror(const char* s, int err) = 0;

  // One line of text (CP866) on the row kept below the screen, in the default colours, cut to
  // the row's width, shown until the next call. Nothing happens when no row is kept.
  virtual void show_row(std::string_view /*cp866*/) {}
  virtual bool has_row() const { return false; }

 protected:
  // Console output of bytes, as putch one by one.
  virtual void write_console(std::span<const unsigned char> bytes) = 0;
  // Standard-output printing of bytes.
  virtual void write_stdout(std::span<const unsigned char> bytes) = 0;
};

}  // namespace sc
