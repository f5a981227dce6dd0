// Every sequence sent through here is listed at the top of terminal_console.cpp.
#include "console/terminal_ledger.h"

#include <algorithm>

#include "console/dos_keys.h"

namespace sc {

TerminalLedger::TerminalLedger(int columns, int rows, const Charset& charset, bool asks,
                               BottomRow bottom)
    : asks_(asks),
      bottom_(bottom),
      row_(asks && keeps_row(bottom, rows)),
      screen_(columns, rows - (row_ ? 1 : 0)),
      writer_(columns, rows - (row_ ? 1 : 0), charset) {
  // The locale's single-byte set, if any, comes in and goes out as its own bytes.
  if (charset.single_byte()) decoder_.use_single_byte(charset.upper_half());
  screen_.gotoxy(1, screen_.height());
}

// ---- Queries and their replies

void TerminalLedger::start(std::int64_t now) {
  if (!asks_) return;
  // Until a report comes, the cursor is taken to be in column 1 of the last row.
  writer_.place_relative(screen_.x(), screen_.y());
  writer_.reset_rendition();
  // Before the query, so that its reply tells where the cursor is once the row is taken.
  if (row_) take_row();
  ask_position(now);
  wait_ = Wait::start;
}

void TerminalLedger::end_wait(std::int64_t now) {
  const Wait done = wait_;
  wait_ = Wait::none;
  switch (done) {
    case Wait::none:
      break;
    case Wait::start:
      settle(false);
      finish(now);
      // The glyph must fit in the row's first columns without reaching the last two; a
      // terminal that has not told the position in time would not tell the width in time
      // either.
      probe_owed_ = screen_.width() >= 3 && !writer_.relative();
      break;
    case Wait::width:
      measuring_ = false;
      if (!writer_.double_width()) break;
      screen_.resize(writer_.cells_across(), screen_.height());
      // A text shown before the width was known is drawn again two columns a glyph.
      if (row_ && !row_text_.empty()) draw_row();
      break;
    case Wait::position:
      settle(coordinates_out_);
      finish(now);
      break;
  }
}

bool TerminalLedger::ask_if_owed(std::int64_t now) {
  if (!position_owed_) return false;
  position_owed_ = false;
  ask_position(now);
  wait_ = Wait::position;
  return true;
}

void TerminalLedger::take_report() {
  settle(coordinates_out_);
}

int TerminalLedger::hand_out() {
  take_report();
  coordinates_out_ = true;
  return screen_.x();
}

void TerminalLedger::ask_position(std::int64_t now) {
  writer_.ask_position();
  queries_.push_back({Query::Kind::position, now, writer_.log_size()});
  decoder_.expect_position(true);
  // A report for an earlier query says nothing about the cursor after this one.
  report_.reset();
}

// Measures the width of an ambiguous glyph in column 1 of the row the program's own line feed
// has just brought the cursor to, before anything is drawn there: a row the program takes for
// its own, where no wrap, scroll or cell of the user's can be touched wherever it started.
void TerminalLedger::probe_if_due(std::int64_t now) {
  if (!probe_owed_ || !line_fed_ || screen_.x() != 1) return;
  probe_owed_ = false;
  writer_.move_to(screen_.x(), screen_.y());
  writer_.probe_width();
  queries_.push_back({Query::Kind::width, now, writer_.log_size()});
  decoder_.expect_position(true);
  measuring_ = true;
  wait_ = Wait::width;
}

void TerminalLedger::take_reply(const KeyDecoder::Event& event) {
  if (queries_.empty()) return;
  const Query query = queries_.front();
  queries_.pop_front();
  decoder_.expect_position(!queries_.empty());
  if (query.kind == Query::Kind::width) {
    // Measured only while nothing has been drawn: the whole screen's layout depends on it. The
    // glyph was drawn from column 1.
    if (measuring_) writer_.set_double_width(event.col == 3);
    return;
  }
  const bool latest = std::none_of(queries_.begin(), queries_.end(),
                                   [](const Query& q) { return q.kind == Query::Kind::position; });
  if (!latest) return;
  report_ = Report{event.col, event.row, query.mark};
}

// Takes a position report into the model: the cursor is the report plus every move sent since
// its query. What was drawn meanwhile went to the terminal by relative moves, so the model's
// cells move by the same amount as its cursor. Never while coordinates are out.
void TerminalLedger::settle(bool coordinates_out) {
  if (!report_ || coordinates_out) return;
  const Report report = *report_;
  report_.reset();
  const auto now = writer_.replay(report.col, report.row, report.mark);
  if (!now) return;
  const auto [col, row] = *now;
  const int x = std::clamp(writer_.double_width() ? (col + 1) / 2 : col, 1, screen_.width());
  const int y = std::clamp(row, 1, screen_.height());
  if (writer_.log_size() > report.mark) screen_.shift(x - screen_.x(), y - screen_.y());
  screen_.gotoxy(x, y);
  const int column = writer_.double_width() ? 2 * x - 1 : x;
  // A cursor on the kept row is not where the screen can have it.
  if (column == col && y == row && (!row_ || report.row <= screen_.height())) {
    writer_.place(x, y);
  } else {
    writer_.forget_cursor();
  }
}

void TerminalLedger::expire_queries(std::int64_t now) {
  while (!queries_.empty() && now - queries_.front().sent_ms >= kQueryOpenMs)
    queries_.pop_front();
  decoder_.expect_position(!queries_.empty());
}

// ---- Input

void TerminalLedger::feed(std::span<const unsigned char> bytes, std::int64_t now) {
  decoder_.feed(bytes, now);
}

void TerminalLedger::take_events(std::int64_t now) {
  expire_queries(now);
  while (const auto event = decoder_.next(now)) {
    switch (event->kind) {
      case KeyDecoder::Event::Kind::key:
        keys_.push_back(Key{Key::Kind::byte, event->byte, event->typed});
        break;
      case KeyDecoder::Event::Kind::position:
        take_reply(*event);
        break;
    }
  }
}

bool TerminalLedger::ctrl_c_waiting() const {
  return std::any_of(keys_.begin(), keys_.end(),
                     [](const Key& k) { return k.byte == dos::kCtrlC; });
}

Key TerminalLedger::take_key() {
  coordinates_out_ = false;
  const Key key = keys_.front();
  keys_.pop_front();
  put(key.byte, Stream::console);
  return key;
}

// ---- Output

void TerminalLedger::put(unsigned char c, Stream stream) {
  const Change change = screen_.put(c, stream);
  if (c == '\n') line_fed_ = true;
  // Drawn before the width is known: one column a cell, as the layout already is.
  if (change.drawn_x != 0) probe_owed_ = false;
  if (change.bell) writer_.bell();
  if (change.drawn_x != 0) writer_.draw(change.drawn_x, change.drawn_y, change.drawn);
  if (change.scrolled) writer_.scroll(screen_.attribute());
}

void TerminalLedger::finish(std::int64_t now) {
  writer_.move_to(screen_.x(), screen_.y());
  probe_if_due(now);
}

bool TerminalLedger::show_row(std::string_view cp866) {
  row_text_ = cp866;
  if (!row_) return false;
  draw_row();
  return true;
}

void TerminalLedger::resize(int columns, int rows) {
  const bool had_row = row_;
  row_ = asks_ && keeps_row(bottom_, rows);
  const int screen_rows = row_ ? rows - 1 : rows;
  writer_.resize(columns, screen_rows);
  screen_.resize(writer_.cells_across(), screen_rows);
  // Terminals differ in what a resize does to the region: it is set again, or given back when
  // the terminal has become too low to keep a row.
  if (row_) {
    take_row();
  } else if (had_row) {
    writer_.send(writer_.full_region());
    row_bytes_ = RowBytes{};
  }
  // The terminal may have reflowed and moved its cursor: ask where it is before the next key, and
  // until the report comes move from where the model has it.
  if (asks_) {
    writer_.place_relative(screen_.x(), screen_.y());
    position_owed_ = true;
  }
}

// Stopped, the terminal lost the rendition and its cursor moved with the shell's output: the
// cursor asked before the next key.
void TerminalLedger::continued() {
  writer_.reset_rendition();
  if (asks_) {
    writer_.place_relative(screen_.x(), screen_.y());
    position_owed_ = true;
  }
}

std::optional<TerminalLedger::RowBytes> TerminalLedger::take_row_bytes() {
  std::optional<RowBytes> bytes;
  bytes.swap(row_bytes_);
  return bytes;
}

// The row's text drawn again, and what a continue sends made anew.
void TerminalLedger::draw_row() {
  writer_.send(writer_.row_text(row_text_));
  row_bytes_ = RowBytes{writer_.free_row(), writer_.keep_row(row_text_)};
}

// The kept row taken (again) with its text, and what the ways out and a continue send.
void TerminalLedger::take_row() {
  std::string keep = writer_.keep_row(row_text_);
  writer_.send(keep);
  row_bytes_ = RowBytes{writer_.free_row(), std::move(keep)};
}

}  // namespace sc
