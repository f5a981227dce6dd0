// The DOS screen model over arbitrary sizes (1 x 1 up) and operation sequences, against a plain
// reference written from the console's rules. After every operation the cursor is on the screen
// and equals the reference's; what a put reports as drawn is on the screen and holds what was
// drawn; at the end every cell equals the reference's.
//
// Input: width and height bytes, then operations of three bytes: what, and two arguments. Screens
// are sized by the input: at most 8 cells per operation (4096 in all), the height cut to fit.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/screen.h"
#include "tests/fuzz/support.h"

namespace {

using sc::Attr;
using sc::Cell;
using sc::Stream;
using sc::fuzz::check;

// A cell in 32 bits (byte, foreground, background, blink), as its difference from a blank cell:
// a blank is 0, so that blanking a screen of a new size is one memset, where building each Cell
// costs many times more under the sanitizers.
using Packed = std::uint32_t;

constexpr Packed bits(Cell c) {
  return Packed{c.ch} | Packed{c.attr.fg} << 8 | Packed{c.attr.bg} << 16 |
         Packed{c.attr.blink} << 24;
}

constexpr Packed pack(Cell c) {
  return bits(c) ^ bits(Cell{});
}

Cell unpack(Packed p) {
  p ^= bits(Cell{});
  return Cell{static_cast<unsigned char>(p),
              Attr{static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p >> 16),
                   (p >> 24) != 0}};
}

// The most cells a screen of this target has (see height_within).
constexpr std::size_t kMostCells = 4096;

// The rules straight: cells row by row, the cursor from 1. Kept across inputs, with room for the
// largest screen, so that its storage is allocated once.
struct Reference {
  int w = 1, h = 1, x = 1, y = 1;
  Attr attr{};
  bool scrolled = false;  // by the last put
  std::vector<Packed> cells = std::vector<Packed>(kMostCells);
  std::vector<Packed> spare = std::vector<Packed>(kMostCells);

  // w * h cells of cells, blank.
  static void blank(std::vector<Packed>& cells, int w, int h) {
    check(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) <= cells.size(),
          "screen larger than the reference's room");
    std::memset(cells.data(), 0, sizeof(Packed) * static_cast<std::size_t>(w * h));
  }

  void start(int width, int height) {
    w = std::max(width, 1);
    h = std::max(height, 1);
    x = y = 1;
    attr = Attr{};
    scrolled = false;
    blank(cells, w, h);
  }

  Packed& at(int cx, int cy) { return cells[static_cast<std::size_t>((cy - 1) * w + cx - 1)]; }
  Cell cell(int cx, int cy) { return unpack(at(cx, cy)); }

  void down() {
    if (y < h) {
      ++y;
      return;
    }
    scrolled = true;
    std::copy_n(&at(1, 2), static_cast<std::size_t>(w * (h - 1)), &at(1, 1));
    std::fill_n(&at(1, h), w, pack(Cell{' ', attr}));
  }

  void put(unsigned char c, Stream stream) {
    scrolled = false;
    if (c == 7) return;
    if (c == 8) {
      x = std::max(x - 1, 1);
    } else if (c == 13) {
      x = 1;
    } else if (c == 10) {
      if (stream == Stream::standard_output) x = 1;
      down();
    } else {
      Cell now = cell(x, y);
      now.ch = c;
      if (stream == Stream::console) now.attr = attr;
      at(x, y) = pack(now);
      if (++x > w) {
        x = 1;
        down();
      }
    }
  }

  void gotoxy(int cx, int cy) {
    if (cx >= 1 && cx <= w && cy >= 1 && cy <= h) x = cx, y = cy;
  }

  void resize(int width, int height) {
    const int nw = std::max(width, 1);
    const int nh = std::max(height, 1);
    blank(spare, nw, nh);
    for (int cy = 1; cy <= std::min(h, nh); ++cy)
      std::copy_n(&at(1, cy), std::min(w, nw), &spare[static_cast<std::size_t>((cy - 1) * nw)]);
    cells.swap(spare);
    w = nw;
    h = nh;
    x = std::min(x, w);
    y = std::min(y, h);
  }
};

// Sizes from the bytes: mostly small, where the edges are, sometimes up to 125; 0 and below
// count as 1.
int size_from(std::uint8_t b) {
  return b & 0x80 ? b - 0x80 - 2 : b % 12 - 1;
}

// A screen's height cut so that its cells stay within cells, the width kept: an input of n
// operations writes at most n cells, and every cell costs a copy at each resize and a comparison
// at the end.
int height_within(int width, int height, int cells) {
  return std::min(height, std::max(1, cells / std::max(width, 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const int width = size_from(in.byte());
  const int cells = static_cast<int>(std::min<std::size_t>(kMostCells, 8 * (size / 3 + 1)));
  const int height = height_within(width, size_from(in.byte()), cells);
  sc::Screen screen(width, height);
  static Reference ref;
  ref.start(width, height);
  check(screen.width() == ref.w && screen.height() == ref.h, "size differs");

  while (!in.empty()) {
    const std::uint8_t op = in.byte();
    const std::uint8_t a = in.byte();
    const std::uint8_t b = in.byte();
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {
        const Stream stream = op & 0x10 ? Stream::standard_output : Stream::console;
        // Mostly the control bytes, where the rules are.
        const unsigned char c = op & 0x20 ? a : "\a\b\n\r x\xDB"[a % 7];
        const sc::Change change = screen.put(c, stream);
        ref.put(c, stream);
        if (change.drawn_x != 0) {
          check(change.drawn_x >= 1 && change.drawn_x <= ref.w && change.drawn_y >= 1 &&
                    change.drawn_y <= ref.h,
                "drawn cell off the screen");
          check(change.drawn.ch == c, "drawn cell does not hold the byte");
          // Where that cell is now: a row up after a scroll, gone with the top row.
          const int now_y = change.drawn_y - (change.scrolled ? 1 : 0);
          if (now_y >= 1)
            check(ref.cell(change.drawn_x, now_y) == change.drawn, "drawn cell differs");
        }
        check(change.scrolled == ref.scrolled, "scroll");
        check(change.bell == (c == 7), "bell");
        break;
      }
      case 3:
        screen.textcolor(a | b << 8);
        ref.attr.fg = static_cast<unsigned char>(a & 15);
        ref.attr.blink = (a & 0x80) != 0;
        break;
      case 4: {
        const Attr attr{static_cast<unsigned char>(a % 17 == 16 ? Attr::kDefault : a % 16),
                        static_cast<unsigned char>(b % 9 == 8 ? Attr::kDefault : b % 8),
                        (a & 0x80) != 0};
        screen.set_attribute(attr);
        ref.attr = attr;
        break;
      }
      case 5:
      case 6: {
        // Around the edges and off them.
        const int x = a & 0x80 ? ref.w + (a & 3) - 1 : a % 8 - 1;
        const int y = b & 0x80 ? ref.h + (b & 3) - 1 : b % 8 - 1;
        const bool moved = screen.gotoxy(x, y);
        check(moved == (x >= 1 && x <= ref.w && y >= 1 && y <= ref.h), "gotoxy's answer");
        ref.gotoxy(x, y);
        break;
      }
      case 7:
        screen.resize(size_from(a), height_within(size_from(a), size_from(b), cells));
        ref.resize(size_from(a), height_within(size_from(a), size_from(b), cells));
        check(screen.width() == ref.w && screen.height() == ref.h, "size after resize");
        break;
    }
    check(screen.x() >= 1 && screen.x() <= screen.width() && screen.y() >= 1 &&
              screen.y() <= screen.height(),
          "cursor off the screen");
    check(screen.x() == ref.x && screen.y() == ref.y, "cursor differs from the reference");
    check(screen.attribute() == ref.attr, "text attribute differs from the reference");
  }
  for (int y = 0; y <= ref.h + 1; ++y) {
    for (int x = 0; x <= ref.w + 1; ++x) {
      const bool on = x >= 1 && x <= ref.w && y >= 1 && y <= ref.h;
      check(screen.cell(x, y) == (on ? ref.cell(x, y) : Cell{}), "cell differs from the reference");
    }
  }
  return 0;
}
