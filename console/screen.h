// The DOS text screen: cells of a CP866 byte and an attribute, one cursor, the text attribute.
// Both consoles keep one; the terminal console mirrors each change to the terminal.
#pragma once

#include <vector>

#include "console/console.h"

namespace sc {

struct Cell {
  unsigned char ch = ' ';
  Attr attr{};
  bool operator==(const Cell&) const = default;
};

// Who writes a byte: console output draws in the text attribute and ends a line with 10 alone;
// standard output keeps each cell's attribute and ends a line with 13 and 10.
enum class Stream : unsigned char { console, standard_output };

// What one byte did to the screen, in order: a bell, a cell drawn, then a scroll.
struct Change {
  bool bell = false;
  int drawn_x = 0;  // the cell drawn, 0 when none; before the scroll
  int drawn_y = 0;
  Cell drawn{};
  bool scrolled = false;  // everything moved up a row; the last row is blank in the text attribute
};

class Screen {
 public:
  // A blank screen in the default colours, the cursor at (1, 1). Sizes below 1 count as 1,
  // sizes above 4096 as 4096.
  Screen(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int x() const { return x_; }
  int y() const { return y_; }
  Attr attribute() const { return attr_; }
  // A blank in the default colours when (x, y) is off the screen.
  Cell cell(int x, int y) const;

  Change put(unsigned char c, Stream stream);
  // Foreground c & 15, blink c & 0x80; the background stays.
  void textcolor(int c);
  void set_attribute(Attr attr) { attr_ = attr; }
  // False, and nothing moves, when (x, y) is off the screen.
  bool gotoxy(int x, int y);
  // Cells inside the new size stay, new cells are blank in the default colours, the cursor is
  // kept on the screen.
  void resize(int width, int height);
  // Every cell moves dx columns right and dy rows down (left and up when negative); cells moved
  // off the screen are dropped, cells left behind are blank in the default colours. The cursor
  // stays.
  void shift(int dx, int dy);

 private:
  Cell& at(int x, int y) { return cells_[static_cast<std::size_t>((y - 1) * width_ + (x - 1))]; }
  void line_feed(Change& change);
  void scroll();

  int width_;
  int height_;
  int x_ = 1;
  int y_ = 1;
  Attr attr_{};
  std::vector<Cell> cells_;
};

}  // namespace sc
