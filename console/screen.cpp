/*
 * Keeps a text screen in memory as one row-by-row vector of cells, with a cursor counted from 1
 * and a current attribute. put applies one byte and returns a Change telling what it did, so a
 * caller can repeat the effect elsewhere. Sizes are clamped before cells are allocated, and every
 * cursor move stays on the screen, which lets put index cells unchecked.
 */
#include "console/screen.h"

#include <algorithm>

namespace sc {
namespace {

// Columns and rows stay within what the checker's 16-bit cursor positions and the cell count
// can hold, whatever size a terminal reports.
constexpr int kMaxSide = 4096;

int side(int n) {
  return std::clamp(n, 1, kMaxSide);
}

}  // namespace

// Initialised in declaration order, so cells_ is sized from the clamped sides; 4096 * 4096 fits an
// int.
Screen::Screen(int width, int height)
    : width_(side(width)),
      height_(side(height)),
      cells_(static_cast<std::size_t>(width_ * height_)) {}

Cell Screen::cell(int x, int y) const {
  if (x < 1 || x > width_ || y < 1 || y > height_) return Cell{};
  return cells_[static_cast<std::size_t>((y - 1) * width_ + (x - 1))];
}

Change Screen::put(unsigned char c, Stream stream) {
  Change change;
  switch (c) {
    case 7:
      change.bell = true;
      break;
    case 8:
      if (x_ > 1) --x_;
      break;
    case 10:
      if (stream == Stream::standard_output) x_ = 1;
      line_feed(change);
      break;
    case 13:
      x_ = 1;
      break;
    default: {
      Cell& target = at(x_, y_);
      target.ch = c;
      if (stream == Stream::console) target.attr = attr_;
      // Recorded before the cursor advances: at (80, 25) of an 80 x 25 screen the change says (80,
      // 25) and scrolled, though the cell ends in row 24.
      change.drawn_x = x_;
      change.drawn_y = y_;
      change.drawn = target;
      // DOS moves on at once: there is no pending wrap at the last column.
      if (++x_ > width_) {
        x_ = 1;
        line_feed(change);
      }
      break;
    }
  }
  return change;
}

void Screen::line_feed(Change& change) {
  if (y_ < height_) {
    ++y_;
  } else {
    scroll();
    change.scrolled = true;
  }
}

void Screen::scroll() {
  // With one row nothing moves and that row is just blanked.
  std::move(cells_.begin() + width_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width_, cells_.end(), Cell{' ', attr_});
}

void Screen::textcolor(int c) {
  attr_.fg = static_cast<unsigned char>(c & 15);
  attr_.blink = (c & 0x80) != 0;
}

bool Screen::gotoxy(int x, int y) {
  if (x < 1 || x > width_ || y < 1 || y > height_) return false;
  x_ = x;
  y_ = y;
  return true;
}

void Screen::resize(int width, int height) {
  width = side(width);
  height = side(height);
  std::vector<Cell> cells(static_cast<std::size_t>(width * height));
  // Whole rows at a time.
  for (int y = 1; y <= std::min(height, height_); ++y)
    std::copy_n(&at(1, y), std::min(width, width_),
                &cells[static_cast<std::size_t>((y - 1) * width)]);
  // Replaced only after the copy, since at() finds the old rows by the old width_.
  cells_ = std::move(cells);
  width_ = width;
  height_ = height;
  x_ = std::min(x_, width_);
  y_ = std::min(y_, height_);
}

void Screen::shift(int dx, int dy) {
  // A second buffer keeps sources intact; with dx 2, column 3 takes column 1, and columns 1 and 2
  // get cell()'s off-screen blank.
  std::vector<Cell> cells(cells_.size());
  for (int y = 1; y <= height_; ++y) {
    for (int x = 1; x <= width_; ++x) {
      cells[static_cast<std::size_t>((y - 1) * width_ + (x - 1))] = cell(x - dx, y - dy);
    }
  }
  cells_ = std::move(cells);
}

}  // namespace sc
