// The escape-sequence encoder: screen operations in, the bytes that make a terminal show them out.
// It keeps what the terminal is known to show (its cursor and rendition), so that it sends only
// what changes, and touches no descriptor: the console writes out what it hands over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/charset.h"
#include "console/screen.h"

namespace sc {

class TerminalWriter {
 public:
  // A terminal of columns x rows in charset, its cursor and rendition unknown.
  TerminalWriter(int columns, int rows, const Charset& charset = Charset());

  // The terminal's new size; its cursor becomes unknown.
  void resize(int columns, int rows);
  // Every cell shown as two terminal columns, for terminals that draw ambiguous-width glyphs
  // (Cyrillic letters among them) two columns wide.
  void set_double_width(bool on) { double_width_ = on; }
  bool double_width() const { return double_width_; }
  // How many cells wide the screen is on this terminal.
  int cells_across() const { return double_width_ ? columns_ / 2 : columns_; }
  // The terminal's cursor is at cell (x, y).
  void place(int x, int y);
  // The terminal's cursor is where cell (x, y) is in the screen model, wherever that is on the
  // terminal: from now on every move is relative, and every move is logged for replay().
  void place_relative(int x, int y);
  void forget_cursor();
  bool relative() const { return relative_; }

  void move_to(int x, int y);
  void draw(int x, int y, Cell cell);
  // A line feed on the last row: the screen moves up, the new last row blank in attr.
  void scroll(Attr attr);
  void bell();
  void reset_rendition();
  // The cursor position report (a reply "ESC [ row ; col R").
  void ask_position();
  // An ambiguous-width glyph drawn in column 1 of the cursor's row, a position report asked,
  // the cursor put back to column 1 and the glyph's two columns blanked: the reply's column
  // (2 or 3) tells its width. Only for a row of the program's own, at least three columns wide.
  void probe_width();

  // The row just below the screen (terminal row rows + 1), kept for one line of text. Each of
  // these says its part between ESC 7 and ESC 8, so the cursor stays where it is, known or not,
  // and no move is logged. The bytes that take the row: the full scroll region, a line feed
  // and a step back up (on the terminal's last row that scrolls the screen up a line and the
  // cursor keeps its text; elsewhere it moves nothing), the region set to the screen's rows,
  // then the row's text as row_text draws it.
  std::string keep_row(std::string_view cp866) const;
  // Text on the kept row in the default colours, cut to the row's width and never in its last
  // column, the rest of the row blanked.
  std::string row_text(std::string_view cp866) const;
  // The bytes that give the row back: the full scroll region, the row blank.
  std::string free_row() const;
  // The full scroll region, nothing more.
  std::string full_region() const;
  // Bytes made by the ones above, sent as they are: ESC 8 puts the rendition back too.
  void send(std::string_view bytes);

  // Moves logged so far; a mark for replay().
  std::size_t log_size() const { return log_.size(); }
  // Where the terminal's cursor is now (terminal column and row) when it was at (column, row)
  // at mark, the terminal's own rules applied to every move sent since; nullopt when more moves
  // were sent than the log holds.
  std::optional<std::pair<int, int>> replay(int column, int row, std::size_t mark) const;

  // The bytes so far, handed over and forgotten.
  std::string take();
  bool empty() const { return out_.empty(); }

 private:
  // A move of the terminal's cursor, as the terminal applies it.
  struct Motion {
    enum class Kind : unsigned char { glyph, carriage_return, line_feed, up, down, right, left };
    Kind kind;
    int n;
  };

  int column_of(int x) const { return double_width_ ? 2 * x - 1 : x; }
  // Appends the glyph of ch as a cell shows it; the terminal columns it takes.
  int append_cell(std::string& out, unsigned char ch) const;
  // Appends the move to the kept row and its text, without saving the cursor.
  void append_row(std::string& out, std::string_view cp866) const;
  void relative_move(int x, int y);
  void log(Motion::Kind kind, int n);
  void set_rendition(Attr attr);
  Attr shown(Attr attr) const;
  void csi(int n, char final);

  Charset charset_;
  int columns_;
  int rows_;
  bool double_width_ = false;
  bool relative_ = false;
  // The cell the terminal's cursor is on, 0 when unknown.
  int x_ = 0;
  int y_ = 0;
  std::optional<Attr> attr_;  // as the terminal shows it; nullopt when unknown
  std::vector<Motion> log_;
  bool log_full_ = false;
  std::string out_;
};

}  // namespace sc
