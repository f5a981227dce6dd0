// Every sequence this writer sends is listed at the top of terminal_console.cpp.
#include "console/terminal_writer.h"

#include <algorithm>
#include <array>

namespace sc {
namespace {

constexpr std::array<int, 8> kSgrForeground = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr std::array<int, 8> kSgrBackground = {40, 44, 42, 46, 41, 45, 43, 47};
constexpr unsigned char kLightGrey = 7;
// The glyph whose width is measured: a Cyrillic letter (Ж in CP866), East Asian "ambiguous"
// like most of CP866's glyphs.
constexpr unsigned char kAmbiguousGlyph = 0x86;
// Moves kept for a late position report; a paste longer than this in the report's wait leaves
// the cursor as the screen model has it.
constexpr std::size_t kMaxLog = 1 << 16;
// DECSC and DECRC, ESC 7 and ESC 8 (in octal, as a hex escape would swallow the digit): the
// cursor and the rendition saved and put back.
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreCursor = "\0338";

// The CP866 bytes whose glyphs are narrow even where ambiguous-width glyphs are wide: ASCII, ⌂,
// and the few symbols, letters and shades Unicode does not call ambiguous.
bool narrow_everywhere(unsigned char c) {
  if (c >= 0x20 && c <= 0x7F) return true;
  constexpr std::array<unsigned char, 23> kNarrow = {0x00, 0x01, 0x02, 0x04, 0x08, 0x0A, 0x0E, 0x0F,
                                                     0x10, 0x11, 0x13, 0x16, 0x17, 0xB0, 0xDE, 0xF2,
                                                     0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFF};
  return std::find(kNarrow.begin(), kNarrow.end(), c) != kNarrow.end();
}

}  // namespace

TerminalWriter::TerminalWriter(int columns, int rows, const Charset& charset)
    : charset_(charset), columns_(columns), rows_(rows) {}

void TerminalWriter::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  forget_cursor();
}

void TerminalWriter::place(int x, int y) {
  relative_ = false;
  log_.clear();
  log_full_ = false;
  x_ = x;
  y_ = y;
}

void TerminalWriter::place_relative(int x, int y) {
  relative_ = true;
  log_.clear();
  log_full_ = false;
  x_ = x;
  y_ = y;
}

void TerminalWriter::forget_cursor() {
  relative_ = false;
  x_ = y_ = 0;
}

void TerminalWriter::move_to(int x, int y) {
  if (x_ == x && y_ == y) return;
  if (relative_) {
    relative_move(x, y);
    return;
  }
  out_ += "\x1b[";
  out_ += std::to_string(y);
  out_ += ';';
  out_ += std::to_string(column_of(x));
  out_ += 'H';
  x_ = x;
  y_ = y;
}

// From the cell the cursor is on, by rows and columns: no absolute position is known.
void TerminalWriter::relative_move(int x, int y) {
  if (y > y_) csi(y - y_, 'B'), log(Motion::Kind::down, y - y_);
  if (y < y_) csi(y_ - y, 'A'), log(Motion::Kind::up, y_ - y);
  const int step = double_width_ ? 2 : 1;
  if (x == 1 && x_ != 1) {
    out_ += '\r';
    log(Motion::Kind::carriage_return, 0);
  } else if (x > x_) {
    csi((x - x_) * step, 'C'), log(Motion::Kind::right, (x - x_) * step);
  } else if (x < x_) {
    csi((x_ - x) * step, 'D'), log(Motion::Kind::left, (x_ - x) * step);
  }
  x_ = x;
  y_ = y;
}

void TerminalWriter::draw(int x, int y, Cell cell) {
  move_to(x, y);
  set_rendition(cell.attr);
  log(Motion::Kind::glyph, append_cell(out_, cell.ch));
  if (x < cells_across()) {
    x_ = x + 1;
  } else if (relative_) {
    // Past the last column terminals differ (a pending wrap): back to column 1 of this row.
    out_ += '\r';
    log(Motion::Kind::carriage_return, 0);
    x_ = 1;
  } else {
    x_ = 0;
  }
}

int TerminalWriter::append_cell(std::string& out, unsigned char ch) const {
  charset_.append_glyph(out, ch);
  if (!double_width_) return 1;
  if (narrow_everywhere(ch)) out += ' ';
  return 2;
}

std::string TerminalWriter::keep_row(std::string_view cp866) const {
  std::string out = full_region();
  out += "\n\x1b[A";
  out += kSaveCursor;
  out += "\x1b[1;";
  out += std::to_string(rows_);
  out += 'r';
  append_row(out, cp866);
  out += kRestoreCursor;
  return out;
}

std::string TerminalWriter::row_text(std::string_view cp866) const {
  std::string out(kSaveCursor);
  append_row(out, cp866);
  out += kRestoreCursor;
  return out;
}

std::string TerminalWriter::free_row() const {
  std::string out(kSaveCursor);
  out += "\x1b[r";
  append_row(out, "");
  out += kRestoreCursor;
  return out;
}

void TerminalWriter::append_row(std::string& out, std::string_view cp866) const {
  out += "\x1b[";
  out += std::to_string(rows_ + 1);
  out += ";1H\x1b[0m";
  const int step = double_width_ ? 2 : 1;
  for (std::size_t i = 0; i < cp866.size() && static_cast<int>(i + 1) * step < columns_; ++i)
    append_cell(out, static_cast<unsigned char>(cp866[i]));
  out += "\x1b[K";
}

std::string TerminalWriter::full_region() const {
  std::string out(kSaveCursor);
  out += "\x1b[r";
  out += kRestoreCursor;
  return out;
}

void TerminalWriter::send(std::string_view bytes) {
  out_ += bytes;
}

void TerminalWriter::scroll(Attr attr) {
  // From column 1, so the cursor is known after the line feed even where output is
  // post-processed (a line feed written as CR LF).
  move_to(1, rows_);
  const Attr blank = shown(attr);
  // A new row in the default background needs no blanks: the foreground of a blank that does
  // not blink cannot be seen.
  const bool paint = blank.bg != Attr::kDefault || blank.blink;
  // Terminals that erase in the current background fill the new row in it at once.
  if (paint || !attr_ || attr_->bg != Attr::kDefault) set_rendition(attr);
  out_ += '\n';
  log(Motion::Kind::line_feed, 0);
  if (paint) {
    for (int x = 1; x <= cells_across(); ++x)
      draw(x, rows_, Cell{' ', attr});
  }
}

void TerminalWriter::bell() {
  out_ += '\a';
}

void TerminalWriter::reset_rendition() {
  out_ += "\x1b[0m";
  attr_ = Attr{};
}

void TerminalWriter::ask_position() {
  out_ += "\x1b[6n";
}

void TerminalWriter::probe_width() {
  out_ += '\r';
  charset_.append_glyph(out_, kAmbiguousGlyph);
  ask_position();
  // Erasing characters moves nothing and never wraps, whatever the glyph's width was.
  out_ += "\r\x1b[2X";
}

std::optional<std::pair<int, int>> TerminalWriter::replay(int column, int row,
                                                          std::size_t mark) const {
  if (log_full_ || mark > log_.size()) return std::nullopt;
  int c = std::clamp(column, 1, columns_);
  int r = std::clamp(row, 1, rows_);
  bool pending_wrap = false;
  for (std::size_t i = mark; i < log_.size(); ++i) {
    const Motion m = log_[i];
    if (m.kind != Motion::Kind::glyph) pending_wrap = false;
    switch (m.kind) {
      case Motion::Kind::glyph:
        if (pending_wrap || c + m.n - 1 > columns_) {
          c = 1;
          r = std::min(r + 1, rows_);
        }
        pending_wrap = c + m.n > columns_;
        c = std::min(c + m.n, columns_);
        break;
      case Motion::Kind::carriage_return:
        c = 1;
        break;
      case Motion::Kind::line_feed:
        r = std::min(r + 1, rows_);
        break;
      case Motion::Kind::up:
        r = std::max(r - m.n, 1);
        break;
      case Motion::Kind::down:
        r = std::min(r + m.n, rows_);
        break;
      case Motion::Kind::right:
        c = std::min(c + m.n, columns_);
        break;
      case Motion::Kind::left:
        c = std::max(c - m.n, 1);
        break;
    }
  }
  return std::pair{c, r};
}

std::string TerminalWriter::take() {
  std::string bytes;
  bytes.swap(out_);
  return bytes;
}

void TerminalWriter::log(Motion::Kind kind, int n) {
  if (!relative_) return;
  if (log_.size() == kMaxLog) {
    log_full_ = true;
    return;
  }
  log_.push_back({kind, n});
}

// The colours as the terminal is told them: light grey, DOS's normal text colour, is the
// terminal's own, so that normal text reads on any theme.
Attr TerminalWriter::shown(Attr attr) const {
  if (attr.fg == kLightGrey) attr.fg = Attr::kDefault;
  return attr;
}

void TerminalWriter::set_rendition(Attr wanted) {
  const Attr attr = shown(wanted);
  if (attr_ == attr) return;
  std::string codes;
  const auto add = [&codes](int code) {
    if (!codes.empty()) codes += ';';
    codes += std::to_string(code);
  };
  const bool known = attr_.has_value();
  if (!known) add(0);
  if (attr.fg != Attr::kDefault) {
    if (!known || attr.fg != attr_->fg) add(kSgrForeground[attr.fg & 7] + (attr.fg & 8 ? 60 : 0));
  } else if (known && attr_->fg != Attr::kDefault) {
    add(39);
  }
  if (attr.bg != Attr::kDefault) {
    if (!known || attr.bg != attr_->bg) add(kSgrBackground[attr.bg & 7]);
  } else if (known && attr_->bg != Attr::kDefault) {
    add(49);
  }
  if (attr.blink && (!known || !attr_->blink)) add(5);
  if (!attr.blink && known && attr_->blink) add(25);
  out_ += "\x1b[";
  out_ += codes;
  out_ += 'm';
  attr_ = attr;
}

void TerminalWriter::csi(int n, char final) {
  out_ += "\x1b[";
  if (n != 1) out_ += std::to_string(n);
  out_ += final;
}

}  // namespace sc
