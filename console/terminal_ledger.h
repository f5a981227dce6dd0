// The terminal console's bookkeeping, without a terminal: the DOS screen model, the bytes that
// mirror it on the terminal, the keys decoded from what the terminal sent, and the account of
// what the terminal still owes (the cursor position and glyph width replies) and what has been
// drawn since each query. Fed the bytes read, the signals noticed and the time in milliseconds
// (a clock of the caller's, as KeyDecoder's), it answers what to send and where the cursor is;
// it makes no system call. TerminalConsole reads, writes, waits and handles the signals.
//
// A query's reply is waited for in two ways. Right after it is sent, the caller waits up to its
// own time-out while waiting() and awaiting_reply() hold, then calls end_wait(), which goes on
// with what the reply (or its absence) decides. After that the query stays open kQueryOpenMs:
// a late position report is taken into the model at the next take_report() or hand_out(), the
// cursor being the report plus every move the writer logged since the query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/charset.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_writer.h"

namespace sc {

class TerminalLedger {
 public:
  // How long a query's reply is looked for in the key stream; after it, the same bytes are keys.
  static constexpr std::int64_t kQueryOpenMs = 3000;

  // A terminal of columns x rows in charset. asks: the terminal is driven and may be asked
  // (not "dumb"); only then is a row kept, on a terminal of at least three rows. The cursor is
  // in column 1 of the last row until a report says otherwise.
  TerminalLedger(int columns, int rows, const Charset& charset, bool asks, BottomRow bottom);

  // ---- Queries and their replies

  // The start-up: the rendition reset, the row taken when kept, the position asked; a wait.
  void start(std::int64_t now);
  // A reply is still waited for right after a query (see the header comment).
  bool waiting() const { return wait_ != Wait::none; }
  // Some query's reply is still owed.
  bool awaiting_reply() const { return !queries_.empty(); }
  // The wait is over, answered or not: the start-up ends, the width is taken or the re-asked
  // position settled; may begin another wait.
  void end_wait(std::int64_t now);
  // The position asked again if a resize or a continue made it owed; true when asked (a wait).
  bool ask_if_owed(std::int64_t now);
  // A position report may be on its way and the coordinates are not out: worth a look for input.
  bool report_due() const { return !coordinates_out_ && !report_ && !queries_.empty(); }
  // A late report taken into the model, unless coordinates were handed out since the last key.
  void take_report();
  // The model's column for wherex: a late report taken first; the model's frame then stays
  // until the next key.
  int hand_out();

  // ---- Input

  // Bytes read from the terminal at now.
  void feed(std::span<const unsigned char> bytes, std::int64_t now);
  // The input has ended: what is pending is decided.
  void end_input() { decoder_.finish(); }
  // Closes the queries whose time is up and takes what the decoder has decided: keys into the
  // type-ahead, replies into the account.
  void take_events(std::int64_t now);
  // Milliseconds until the decoder decides a pending sequence, -1 for none.
  int timeout_ms(std::int64_t now) const { return decoder_.timeout_ms(now); }
  bool has_key() const { return !keys_.empty(); }
  bool ctrl_c_waiting() const;
  // The first key of the type-ahead, echoed; the coordinates handed out before it lapse.
  Key take_key();

  // ---- Output

  void put(unsigned char c, Stream stream);
  void textcolor(int c) { screen_.textcolor(c); }
  // False when (x, y) is off the screen and nothing moved.
  bool gotoxy(int x, int y) { return screen_.gotoxy(x, y); }
  // Ends an operation: the terminal's cursor to the model's, and the width measured if due (a
  // wait).
  void finish(std::int64_t now);
  // The text of the kept row; true when it was drawn (a row is kept).
  bool show_row(std::string_view cp866);
  // A resize to columns x rows: the row taken again or given back, the position owed.
  void resize(int columns, int rows);
  // Continued after a stop: the rendition reset, the position owed.
  void continued();
  // On the way out: no width is measured any more.
  void leaving() { probe_owed_ = false; }
  void reset_rendition() { writer_.reset_rendition(); }

  // The bytes to send so far, handed over and forgotten.
  std::string take() { return writer_.take(); }
  bool empty() const { return writer_.empty(); }
  // What the ways out and a continue are to send for the kept row (leave, return), once after
  // each change.
  struct RowBytes {
    std::string leave;
    std::string back;
  };
  std::optional<RowBytes> take_row_bytes();

  // ---- What is known

  const Screen& screen() const { return screen_; }
  bool double_width() const { return writer_.double_width(); }
  bool has_row() const { return row_; }
  // The terminal's cursor has a known place: moves are absolute.
  bool position_known() const { return !writer_.relative(); }

 private:
  // A query whose reply is still owed.
  struct Query {
    enum class Kind : unsigned char { position, width } kind;
    std::int64_t sent_ms;
    std::size_t mark;  // the writer's log when it was sent
  };
  // A position report not yet taken into the model.
  struct Report {
    int col, row;
    std::size_t mark;
  };
  // What the wait right after a query is for.
  enum class Wait : unsigned char { none, start, width, position };

  void ask_position(std::int64_t now);
  void probe_if_due(std::int64_t now);
  void take_reply(const KeyDecoder::Event& event);
  void settle(bool coordinates_out);
  void expire_queries(std::int64_t now);
  void take_row();
  void draw_row();

  bool asks_;
  BottomRow bottom_;
  bool row_;  // the terminal's last row is kept, out of the screen
  std::string row_text_;
  std::optional<RowBytes> row_bytes_;
  Screen screen_;
  TerminalWriter writer_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  Wait wait_ = Wait::none;
  bool position_owed_ = false;
  // Coordinates handed out since the last key: the model's frame must not move under them.
  bool coordinates_out_ = false;
  std::deque<Query> queries_;
  std::optional<Report> report_;
  // The width of an ambiguous glyph is still to be measured, at the first line feed's row.
  bool probe_owed_ = false;
  bool line_fed_ = false;   // a line feed has been written since start-up
  bool measuring_ = false;  // the wait for the width, before anything is drawn
};

}  // namespace sc
