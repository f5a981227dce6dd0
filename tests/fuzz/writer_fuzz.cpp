// The terminal writer: random screen operations change the DOS screen model and are told to the
// writer as the terminal console tells them (each byte's bell, drawn cell and scroll, then the
// cursor moved to the model's), on a terminal of one or two columns a cell, its cursor known,
// unknown or followed by relative moves, its last row kept for a line of text or not. The bytes
// go to a small terminal written here that understands only what the writer may send (any other
// byte or sequence, a glyph over a pending wrap, a move past the edge, a line feed off the scroll
// region's last row but the one that takes the kept row, a region set or the kept row written
// with the cursor not saved by ESC 7 is a fault); it knows a scroll region (DECSTBM, which sends
// the cursor home), ESC 7 and ESC 8 (cursor and rendition) and the erase to the line's end. After
// every operation each cell of that terminal above the kept row (glyph and colours as seen: a
// blank's foreground is not) and its cursor must equal the screen model, the kept row must show
// its text cut before the row's last column, and while moves are relative the writer's replay of
// them must give the terminal's cursor.
//
// Input: a byte of flags (bit 0: two columns a cell; bits 1-2: the cursor at start known,
// unknown, or followed; bit 3: the last row kept, on a terminal of three rows or more), columns
// and rows of the terminal, the cursor's start column and row, then up to 64 operations of three
// bytes: what, and two arguments (with the row kept, three more cursor operations: a new text on
// the row, the row taken again, the row given back and taken again). Screens are sized by the
// input: at most 2 cells per operation.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/terminal_writer.h"
#include "tests/fuzz/support.h"

namespace {

using sc::Attr;
using sc::Cell;
using sc::Stream;
using sc::fuzz::check;
using sc::fuzz::fail;

// Operations an input runs: a fault of the writer shows within a few, and longer inputs only
// cost time.
constexpr int kMostOperations = 64;
// Cells of the largest screen: two per operation.
constexpr std::size_t kMostCells = 2 * (kMostOperations + 1);

// ---- The terminal

// Colours as SGR numbers them (0 black, 1 red, ... 7 white, 8-15 bright), -1 the default.
struct Rendition {
  int fg = -1, bg = -1;
  bool blink = false;
  bool operator==(const Rendition&) const = default;
};

struct TerminalCell {
  char32_t glyph = U' ';
  Rendition r;
  bool second_half = false;  // the right column of a wide glyph
};

// The code points of CP866's glyphs that Unicode gives an ambiguous East Asian width (Unicode 14,
// EastAsianWidth.txt): the glyphs a terminal that draws those wide gives two columns.
constexpr std::array<std::pair<char32_t, char32_t>, 39> kAmbiguous = {{
    {0x00A4, 0x00A4}, {0x00A7, 0x00A7}, {0x00B0, 0x00B0}, {0x00B6, 0x00B7}, {0x0401, 0x0401},
    {0x0410, 0x044F}, {0x0451, 0x0451}, {0x2022, 0x2022}, {0x2116, 0x2116}, {0x2190, 0x2195},
    {0x221A, 0x221A}, {0x221F, 0x221F}, {0x2500, 0x2500}, {0x2502, 0x2502}, {0x250C, 0x250C},
    {0x2510, 0x2510}, {0x2514, 0x2514}, {0x2518, 0x2518}, {0x251C, 0x251C}, {0x2524, 0x2524},
    {0x252C, 0x252C}, {0x2534, 0x2534}, {0x253C, 0x253C}, {0x2550, 0x256C}, {0x2580, 0x2580},
    {0x2584, 0x2584}, {0x2588, 0x2588}, {0x258C, 0x258C}, {0x2592, 0x2593}, {0x25A0, 0x25A0},
    {0x25B2, 0x25B2}, {0x25BC, 0x25BC}, {0x25CB, 0x25CB}, {0x2640, 0x2640}, {0x2642, 0x2642},
    {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2665}, {0x266A, 0x266A},
}};

bool ambiguous(char32_t cp) {
  if (cp < kAmbiguous.front().first) return false;
  const auto after = std::upper_bound(kAmbiguous.begin(), kAmbiguous.end(), cp,
                                      [](char32_t c, auto range) { return c < range.first; });
  return after != kAmbiguous.begin() && cp <= (after - 1)->second;
}

// Cells recorded as changed, after the screen moved up a row: each a row higher (the top row's
// gone), and the new last row of width cells.
void scrolled(std::vector<std::pair<int, int>>& cells, int height, int width) {
  std::erase_if(cells, [](const auto& c) { return c.second == 1; });
  for (auto& c : cells)
    --c.second;
  for (int x = 1; x <= width; ++x)
    cells.emplace_back(x, height);
}

// A terminal in raw mode: no output processing, autowrap with a pending wrap at the last column,
// erasing (the new row of a scroll) in the current background.
struct Terminal {
  int cols = 1, rows = 1, col = 1, row = 1;
  bool pending_wrap = false;
  bool wide_ambiguous = false;
  bool relative_only = false;  // the writer does not know where the cursor is on the terminal
  Rendition r;
  // The scroll region's last row, and the kept row below it (0: none).
  int bottom = 1;
  int kept = 0;
  // What ESC 7 saved, until ESC 8 puts it back.
  struct Saved {
    int col, row;
    Rendition r;
  };
  std::optional<Saved> saved;
  bool just_restored = false;  // the last sequence was ESC 8
  int bells = 0;
  // The cells changed since last asked, by column and row where they are now, and the scrolls.
  std::vector<std::pair<int, int>> changed;
  int scrolls = 0;
  // Room for the largest terminal: two columns a cell and one over, rows up to 64.
  std::vector<TerminalCell> cells = std::vector<TerminalCell>(2 * kMostCells + 64 + 130);

  void start(int columns, int height, bool wide) {
    cols = columns;
    rows = height;
    col = row = 1;
    pending_wrap = false;
    wide_ambiguous = wide;
    r = {};
    bells = 0;
    changed.clear();
    scrolls = 0;
    bottom = rows;
    kept = 0;
    saved.reset();
    just_restored = false;
    std::fill_n(cells.begin(), cols * rows, TerminalCell{});
  }

  // By pointer: the checked indexing costs more than the rest of a cell's work.
  TerminalCell& at(int c, int y) { return cells.data()[(y - 1) * cols + c - 1]; }
  void change(int c, int y) { changed.emplace_back(c, y); }

  // A new size, keeping the columns up to keep of the rows that stay. Terminals reflow their
  // cells differently, and agreement is owed only on the cells written since; this terminal
  // keeps what the screen model keeps.
  void resize(int columns, int height, int keep) {
    static std::vector<TerminalCell> kept;
    kept.assign(static_cast<std::size_t>(columns * height), TerminalCell{});
    for (int y = 1; y <= std::min(rows, height); ++y)
      std::copy_n(&at(1, y), std::min(keep, columns),
                  &kept[static_cast<std::size_t>((y - 1) * columns)]);
    std::copy(kept.begin(), kept.end(), cells.begin());
    cols = columns;
    rows = height;
    col = std::min(col, cols);
    row = std::min(row, rows);
    pending_wrap = false;
    // Terminals set the region back to the whole screen on a resize.
    bottom = rows;
  }

  // A line feed scrolls the region at its last row; elsewhere it is only the step down that
  // takes the kept row, right after a restore.
  void line_feed() {
    if (row != bottom) {
      if (!just_restored || row == rows) fail("a line feed off the region's last row");
      ++row;
      return;
    }
    std::copy(cells.begin() + cols, cells.begin() + cols * bottom, cells.begin());
    std::fill_n(cells.begin() + cols * (bottom - 1), cols, TerminalCell{U' ', {-1, r.bg, false}});
    scrolled(changed, bottom, cols);
    ++scrolls;
  }

  void glyph(char32_t cp) {
    if (pending_wrap) fail("a glyph drawn over a pending wrap");
    if (kept != 0 && row == kept && (!saved || col == cols))
      fail("a glyph on the kept row outside its text's place");
    const int width = wide_ambiguous && ambiguous(cp) ? 2 : 1;
    if (col + width - 1 > cols) fail("a wide glyph where it does not fit");
    // Half a wide glyph overwritten takes the other half with it.
    if (at(col, row).second_half) at(col - 1, row) = TerminalCell{}, change(col - 1, row);
    if (col + width <= cols && at(col + width, row).second_half)
      at(col + width, row) = TerminalCell{}, change(col + width, row);
    at(col, row) = {cp, r, false};
    change(col, row);
    if (width == 2) at(col + 1, row) = {U' ', r, true};
    col += width;
    if (col > cols) {
      col = cols;
      pending_wrap = true;
    }
  }

  void sgr(std::span<const int> codes) {
    for (const int c : codes) {
      if (c == 0) {
        r = {};
      } else if (c >= 30 && c <= 37) {
        r.fg = c - 30;
      } else if (c >= 90 && c <= 97) {
        r.fg = c - 90 + 8;
      } else if (c == 39) {
        r.fg = -1;
      } else if (c >= 40 && c <= 47) {
        r.bg = c - 40;
      } else if (c == 49) {
        r.bg = -1;
      } else if (c == 5) {
        r.blink = true;
      } else if (c == 25) {
        r.blink = false;
      } else {
        fail("an SGR code the writer does not send");
      }
    }
  }

  // "ESC [ params final" with params of digits and ";" only.
  void csi(std::span<const int> n, bool empty, char final) {
    const int count = empty ? 1 : n[0];
    switch (final) {
      case 'm':
        if (empty) fail("an SGR with no code");
        sgr(n);
        return;
      case 'H':
        // Between ESC 7 and ESC 8 the cursor comes back wherever it was.
        if (relative_only && !saved) fail("a cursor position while moves are relative");
        if (n.size() != 2 || n[0] < 1 || n[0] > rows || n[1] < 1 || n[1] > cols)
          fail("a cursor position off the screen");
        if (n[0] == kept && !saved) fail("a cursor position on the kept row, the cursor not saved");
        row = n[0];
        col = n[1];
        break;
      case 'r':
        // It moves the cursor home: only while it is saved.
        if (!saved) fail("a scroll region set, the cursor not saved");
        if (empty) {
          bottom = rows;
        } else if (n.size() == 2 && n[0] == 1 && n[1] == rows - 1 && rows >= 3) {
          bottom = n[1];
        } else {
          fail("a scroll region other than the whole screen or all but its last row");
        }
        row = col = 1;
        break;
      case 'K':
        if (!empty) fail("an erase other than to the end of the line");
        for (int c = col; c <= cols; ++c) {
          if (c == col && at(c, row).second_half)
            at(c - 1, row) = TerminalCell{}, change(c - 1, row);
          at(c, row) = TerminalCell{U' ', {-1, r.bg, false}};
          change(c, row);
        }
        return;
      case 'n':
        if (n.size() != 1 || n[0] != 6) fail("a report other than the cursor position's");
        return;
      case 'A':
      case 'B':
      case 'C':
      case 'D': {
        if (n.size() > 1 || count < 1) fail("a relative move with odd parameters");
        if (!empty && count == 1) fail("a move of one with its parameter");
        int& v = final == 'A' || final == 'B' ? row : col;
        v += final == 'A' || final == 'D' ? -count : count;
        if (row < 1 || row > rows || col < 1 || col > cols) fail("a move past the screen's edge");
        break;
      }
      default:
        fail("a control sequence the writer does not send");
    }
    pending_wrap = false;
  }

  void feed(std::string_view text) {
    const std::span<const unsigned char> b(reinterpret_cast<const unsigned char*>(text.data()),
                                           text.size());
    std::array<int, 16> n{};
    for (std::size_t i = 0; i < b.size();) {
      const unsigned char c = b[i];
      const bool restored = just_restored;
      just_restored = false;
      if (c == 0x1B && i + 1 < b.size() && b[i + 1] == '7') {
        if (saved) fail("a cursor saved twice");
        if (pending_wrap) fail("a cursor saved over a pending wrap");
        saved = Saved{col, row, r};
        i += 2;
        continue;
      }
      if (c == 0x1B && i + 1 < b.size() && b[i + 1] == '8') {
        if (!saved) fail("a cursor restored that was not saved");
        col = saved->col;
        row = saved->row;
        r = saved->r;
        saved.reset();
        pending_wrap = false;
        just_restored = true;
        i += 2;
        continue;
      }
      if (c == 0x1B) {
        if (i + 1 == b.size() || b[i + 1] != '[') fail("an escape sequence that is not CSI");
        std::size_t j = i + 2;
        std::size_t fields = 0;
        bool digits = false, empty = true;
        n.fill(0);
        for (; j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';'); ++j) {
          empty = false;
          if (b[j] == ';') {
            if (!digits || ++fields == n.size()) fail("an empty or surplus parameter");
            digits = false;
          } else {
            n[fields] = std::min(n[fields] * 10 + (b[j] - '0'), 100000);
            digits = true;
          }
        }
        if (!empty && !digits) fail("an empty parameter");
        if (j == b.size()) fail("a sequence cut at the end of a write");
        csi(std::span(n).first(empty ? 0 : fields + 1), empty, static_cast<char>(b[j]));
        i = j + 1;
        continue;
      }
      if (c == '\r') {
        col = 1;
        pending_wrap = false;
      } else if (c == '\n') {
        just_restored = restored;
        line_feed();
        just_restored = false;
        pending_wrap = false;
      } else if (c == 7) {
        ++bells;
      } else if (c < 0x20 || c == 0x7F) {
        fail("a control byte the writer does not send");
      } else if (c < 0x80) {
        glyph(c);
      } else {
        const sc::fuzz::Utf8 u = sc::fuzz::utf8(b.subspan(i), true);
        if (!u.valid) fail("invalid UTF-8");
        glyph(u.code_point);
        i += u.length;
        continue;
      }
      ++i;
    }
  }
};

// ---- What the terminal should show

// The glyph of each CP866 byte: a blank for 0, ASCII, the PC's symbols for the control bytes and
// 0x7F, the code page's letters and box drawing for the upper half.
const std::array<char32_t, 256>& glyphs() {
  static const std::array<char32_t, 256> table = [] {
    constexpr std::u32string_view kLow = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    std::array<char32_t, 256> t{};
    for (std::size_t b = 0; b < 0x80; ++b)
      t[b] = b < 0x20 ? kLow[b] : static_cast<char32_t>(b);
    t[0x7F] = U'⌂';
    std::copy_n(sc::fuzz::cp866_upper_half().begin(), 128, t.begin() + 128);
    return t;
  }();
  return table;
}

// Whether the glyph of each CP866 byte is ambiguous in width.
const std::array<bool, 256>& ambiguous_bytes() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b)
      t[b] = ambiguous(glyphs()[b]);
    return t;
  }();
  return table;
}

// DOS colours in SGR's order: black, blue, green, cyan, red, magenta, brown, light grey.
constexpr std::array<int, 8> kSgrOf = {0, 4, 2, 6, 1, 5, 3, 7};

Rendition seen(Attr a) {
  Rendition r;
  // DOS light grey is the terminal's own text colour, on every background.
  if (a.fg != Attr::kDefault && a.fg != 7) r.fg = kSgrOf[a.fg & 7] + (a.fg & 8);
  if (a.bg != Attr::kDefault) r.bg = kSgrOf[a.bg & 7];
  r.blink = a.blink;
  return r;
}

// A blank shows only its background and blink.
bool shows(const TerminalCell& t, char32_t glyph, Rendition want) {
  if (t.glyph != glyph || t.second_half) return false;
  if (glyph == U' ') return t.r.bg == want.bg && t.r.blink == want.blink;
  return t.r == want;
}

// Cell (x, y) of the model against its terminal columns.
void check_cell(const sc::Screen& screen, Terminal& term, int step, int x, int y) {
  const Cell c = screen.cell(x, y);
  const char32_t g = glyphs()[c.ch];
  const Rendition want = seen(c.attr);
  const int col = step * x - step + 1;
  bool ok = shows(term.at(col, y), g, want);
  if (ok && step == 2) {
    const TerminalCell& right = term.at(col + 1, y);
    ok = ambiguous_bytes()[c.ch] ? right.second_half
                                 : shows(right, U' ', {want.fg, want.bg, want.blink});
  }
  if (ok) return;
  std::fprintf(stderr, "cell (%d, %d): byte %#x, fg %d bg %d blink %d; terminal %#x\n", x, y, c.ch,
               c.attr.fg, c.attr.bg, c.attr.blink, static_cast<unsigned>(term.at(col, y).glyph));
  fail("a terminal cell differs from the model's");
}

// The cursor, and the cells changed on either side since the screens last agreed (all of them
// with all), given as model cells in cells and as terminal columns in term.changed; the screens
// must have moved up as many times.
void check_terminal(const sc::Screen& screen, Terminal& term, int step, bool all,
                    std::span<const std::pair<int, int>> cells, int scrolls) {
  check(!term.pending_wrap, "a pending wrap left at the end of an operation");
  check(!term.saved, "a write ended with the cursor saved");
  check(term.col == step * screen.x() - step + 1 && term.row == screen.y(),
        "the terminal's cursor differs from the model's");
  check(term.scrolls == scrolls, "the terminal scrolled otherwise than the model");
  if (all) {
    for (int y = 1; y <= screen.height(); ++y) {
      for (int x = 1; x <= screen.width(); ++x)
        check_cell(screen, term, step, x, y);
    }
  } else {
    // Each cell once, though both sides and a scroll may name it: a stamp per cell.
    static std::vector<std::uint32_t> seen_at(kMostCells);
    static std::uint32_t stamp = 0;
    if (++stamp == 0) std::fill(seen_at.begin(), seen_at.end(), stamp++);
    const auto once = [&](int x, int y) {
      std::uint32_t& s = seen_at[static_cast<std::size_t>((y - 1) * screen.width() + x - 1)];
      if (s == stamp) return;
      s = stamp;
      check_cell(screen, term, step, x, y);
    };
    for (const auto& [x, y] : cells)
      once(x, y);
    for (const auto& [col, y] : term.changed) {
      // Not the column left over at the right of a terminal of an odd width.
      const int x = (col + step - 1) / step;
      if (x <= screen.width() && y <= screen.height()) once(x, y);
    }
  }
  term.changed.clear();
  term.scrolls = 0;
}

// The kept row: the text's glyphs in the default colours, a cell's columns each, as many as fit
// before the row's last column, then blanks.
void check_row(Terminal& term, std::string_view text, int step) {
  const int y = term.kept;
  int col = 1;
  for (std::size_t i = 0; i < text.size() && col + step - 1 < term.cols; ++i, col += step) {
    const auto ch = static_cast<unsigned char>(text[i]);
    bool ok = shows(term.at(col, y), glyphs()[ch], {});
    if (ok && step == 2) {
      ok = ambiguous_bytes()[ch] ? term.at(col + 1, y).second_half
                                 : shows(term.at(col + 1, y), U' ', {});
    }
    if (!ok) {
      std::fprintf(stderr, "kept row, column %d: byte %#x; terminal %#x\n", col, ch,
                   static_cast<unsigned>(term.at(col, y).glyph));
      fail("the kept row differs from its text");
    }
  }
  for (; col <= term.cols; ++col)
    check(shows(term.at(col, y), U' ', {}), "the kept row not blank after its text");
}

// A text for the kept row, longer than some rows, with the control bytes among its glyphs.
std::string row_text_of(std::uint8_t a, std::uint8_t b) {
  std::string t;
  for (int i = 0; i < b % 48; ++i)
    t += "x\xDB\x86 \x07\x0D\x0A\x00\xA0-\x1B\xF1"[(a + i * (b | 1)) % 12];
  return t;
}

// Sizes from the bytes: mostly small, where the edges are, sometimes up to 64; at least 1.
int size_from(std::uint8_t b) {
  return std::max(1, b & 0x80 ? (b & 0x3F) + 1 : b % 10 + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const bool wide = (flags & 1) != 0;
  const int step = wide ? 2 : 1;
  const int cells = static_cast<int>(2 * (std::min<std::size_t>(size / 3, kMostOperations) + 1));
  // Terminal columns and rows, the rows cut so that the screen keeps within its cells.
  const auto sized = [cells, step](std::uint8_t a, std::uint8_t b) {
    const int columns = size_from(a) * step + (a & 0x40 ? step - 1 : 0);
    const int across = std::max(1, columns / step);
    return std::pair{columns, std::min(size_from(b), std::max(1, cells / across))};
  };
  auto [columns, rows] = sized(in.byte(), in.byte());
  const int start_x = in.byte() % 16;
  const int start_y = in.byte() % 16;

  // With the row kept, on a terminal of three rows or more, the screen is the rows above it.
  const bool keep = (flags & 8) != 0;
  const auto screen_rows = [keep](int terminal_rows) {
    return keep && terminal_rows >= 3 ? terminal_rows - 1 : terminal_rows;
  };
  std::string row_text;

  static Terminal term;
  term.start(columns, rows, wide);
  term.kept = screen_rows(rows) != rows ? rows : 0;
  // Made once and copied: a new writer builds its character set's table.
  static const sc::TerminalWriter fresh(1, 1);
  static sc::TerminalWriter writer(1, 1);
  writer = fresh;
  writer.resize(columns, screen_rows(rows));
  writer.set_double_width(wide);
  sc::Screen screen(writer.cells_across(), screen_rows(rows));
  screen.gotoxy(start_x, start_y);
  term.col = step * screen.x() - step + 1;
  term.row = screen.y();
  // Where the relative moves began: the terminal's cursor then, and the writer's log.
  int origin_col = 0, origin_row = 0;
  std::size_t mark = 0;
  // The writer's replay of its relative moves since, checked before it leaves them and at the end
  // (once per run of them: a replay goes over every move since).
  const auto check_replay = [&] {
    if (!writer.relative()) return;
    const auto now = writer.replay(origin_col, origin_row, mark);
    check(now && now->first == term.col && now->second == term.row,
          "the writer's replay differs from the terminal's cursor");
  };
  const auto follow = [&] {
    check_replay();
    writer.place_relative(screen.x(), screen.y());
    origin_col = term.col;
    origin_row = term.row;
    mark = writer.log_size();
  };
  switch (flags >> 1 & 3) {
    case 0:
      writer.place(screen.x(), screen.y());
      break;
    case 1:
      follow();
      break;
    default:
      break;
  }
  if (term.kept != 0) {
    writer.send(writer.keep_row(row_text));
    term.relative_only = writer.relative();
    term.feed(writer.take());
    check(term.bottom == term.rows - 1, "the row taken, the region is not the rows above it");
  }
  int bells = 0;
  static std::vector<std::pair<int, int>> drawn;

  for (int ops = 0; ops < kMostOperations && !in.empty(); ++ops) {
    const std::uint8_t op = in.byte();
    const std::uint8_t a = in.byte();
    const std::uint8_t b = in.byte();
    // What the model changed: the cells in drawn, where they are now, and its scrolls.
    drawn.clear();
    int scrolls = 0;
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {
        // One byte or two, mostly the control bytes and a wide and a narrow glyph.
        const Stream stream = op & 0x10 ? Stream::standard_output : Stream::console;
        const std::array<unsigned char, 2> put = {a, b};
        for (std::size_t i = 0; i < (op & 0x40 ? 2u : 1u); ++i) {
          const unsigned char c = op & 0x20 ? put[i] : "\a\b\n\r x\xDB\x86"[put[i] % 8];
          const sc::Change change = screen.put(c, stream);
          if (change.bell) ++bells, writer.bell();
          if (change.drawn_x != 0) {
            writer.draw(change.drawn_x, change.drawn_y, change.drawn);
            drawn.emplace_back(change.drawn_x, change.drawn_y);
          }
          if (change.scrolled) {
            writer.scroll(screen.attribute());
            scrolled(drawn, screen.height(), screen.width());
            ++scrolls;
          }
        }
        break;
      }
      case 3:
        screen.textcolor(a | b << 8);
        break;
      case 4:
        screen.set_attribute({static_cast<unsigned char>(a % 17 == 16 ? Attr::kDefault : a % 16),
                              static_cast<unsigned char>(b % 9 == 8 ? Attr::kDefault : b % 8),
                              (a & 0x80) != 0});
        break;
      case 5: {
        // Around the edges and off them.
        const int x = a & 0x80 ? screen.width() + (a & 3) - 1 : a % 8 - 1;
        const int y = b & 0x80 ? screen.height() + (b & 3) - 1 : b % 8 - 1;
        screen.gotoxy(x, y);
        break;
      }
      case 6: {
        const auto [c, r] = sized(a, b);
        columns = c;
        rows = r;
        check_replay();
        const int old_width = screen.width();
        const bool had_row = term.kept != 0;
        // The old row is none of the model's.
        if (had_row) std::fill_n(&term.at(1, term.kept), term.cols, TerminalCell{});
        writer.resize(columns, screen_rows(rows));
        screen.resize(writer.cells_across(), screen_rows(rows));
        term.resize(columns, rows, step * std::min(old_width, screen.width()));
        term.kept = screen_rows(rows) != rows ? rows : 0;
        // As the console does after a resize: the row taken again, or the region given back.
        if (term.kept != 0) {
          writer.send(writer.keep_row(row_text));
        } else if (had_row) {
          writer.send(writer.full_region());
        }
        // The terminal's cursor is asked for; meanwhile, or without asking, it is where the
        // model has it.
        term.col = step * screen.x() - step + 1;
        term.row = screen.y();
        if (op & 0x10) follow();
        break;
      }
      case 7:
        switch (a % (term.kept != 0 ? 8 : 5)) {
          case 0:
            check_replay();
            writer.place(screen.x(), screen.y());
            break;
          case 1:
            follow();
            break;
          case 2:
            check_replay();
            writer.forget_cursor();
            break;
          case 3:
            writer.reset_rendition();
            break;
          case 4:
            writer.ask_position();
            break;
          case 5:
            row_text = row_text_of(a, b);
            writer.send(writer.row_text(row_text));
            break;
          case 6:
            writer.send(writer.keep_row(row_text));
            break;
          case 7:
            // A stop: the row given back blank with the whole screen's region; then continued.
            writer.send(writer.free_row());
            term.feed(writer.take());
            check(term.bottom == term.rows, "the row given back, the region is not the screen");
            check_row(term, "", step);
            writer.send(writer.keep_row(row_text));
            break;
        }
        break;
    }
    // The end of an operation, as the console ends it: the cursor to the model's, one write.
    writer.move_to(screen.x(), screen.y());
    term.relative_only = writer.relative();
    term.feed(writer.take());
    check(term.bells == bells, "bells differ");
    check_terminal(screen, term, step, false, drawn, scrolls);
    if (term.kept != 0) check_row(term, row_text, step);
  }
  check_terminal(screen, term, step, true, drawn, 0);
  check_replay();
  return 0;
}
