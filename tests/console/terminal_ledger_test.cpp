#include "console/terminal_ledger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/dos_keys.h"
#include "console/terminal_writer.h"

namespace sc {
namespace {

constexpr std::int64_t kStart = 1000;
// The console's wait for a reply right after its query.
constexpr int kWaitMs = 200;
// What the ledger sends at start-up: the rendition reset and the cursor position asked.
constexpr std::string_view kStartQueries = "\x1b[0m\x1b[6n";
// And at the first line feed's row, in column 1: the width of a Cyrillic letter measured.
constexpr std::string_view kProbe = "\r\xD0\x96\x1b[6n\r\x1b[2X";
// A position report where no query is open: Shift-F3.
const std::vector<unsigned char> kShiftF3 = {dos::kExtended, dos::kFunction[2].shift};

std::span<const unsigned char> bytes_of(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// The ledger driven as the terminal console drives it, by a test that plays the terminal and
// the clock: each wait right after a query is answered by the next of the answers (none left,
// or an empty one: the wait's time passes unanswered).
class Driven {
 public:
  explicit Driven(std::deque<std::string> answers, int columns = 30, int rows = 10,
                  BottomRow bottom = BottomRow::screen, bool asks = true)
      : ledger(columns, rows, Charset(), asks, bottom), answers_(std::move(answers)) {
    ledger.start(now);
    wait();
  }

  // The terminal sends bytes after_ms later.
  void type(std::string_view bytes, int after_ms = 1) {
    now += after_ms;
    ledger.feed(bytes_of(bytes), now);
    ledger.take_events(now);
  }
  void later(int ms) {
    now += ms;
    ledger.take_events(now);
  }
  // The next key typed, read as getche reads it (nothing is waited for).
  std::optional<unsigned char> getche() {
    sync();
    ledger.take_report();
    if (!ledger.has_key()) return std::nullopt;
    const Key key = ledger.take_key();
    finish();
    return key.byte;
  }
  // The keys typed so far.
  std::vector<unsigned char> keys() {
    std::vector<unsigned char> got;
    while (const auto key = getche())
      got.push_back(*key);
    return got;
  }
  int wherex() {
    sync();
    return ledger.hand_out();
  }
  int wherey() {
    wherex();
    return ledger.screen().y();
  }
  void print(std::string_view text, Stream stream = Stream::console) {
    for (const char c : text)
      ledger.put(static_cast<unsigned char>(c), stream);
    finish();
  }
  void gotoxy(int x, int y) {
    if (ledger.gotoxy(x, y)) finish();
  }
  // Everything sent since the last look.
  std::string sent() {
    sent_ += ledger.take();
    std::string out;
    out.swap(sent_);
    return out;
  }
  Cell cell(int x, int y) const { return ledger.screen().cell(x, y); }

  TerminalLedger ledger;
  std::int64_t now = kStart;

 private:
  void sync() {
    if (ledger.ask_if_owed(now)) wait();
  }
  void finish() {
    ledger.finish(now);
    wait();
  }
  void wait() {
    while (ledger.waiting()) {
      sent_ += ledger.take();
      const std::int64_t deadline = now + kWaitMs;
      std::string answer;
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      }
      if (!answer.empty()) type(answer);
      if (ledger.awaiting_reply()) {
        now = deadline;
        ledger.take_events(now);
      }
      ledger.end_wait(now);
    }
  }

  std::deque<std::string> answers_;
  std::string sent_;
};

// The start-up: the position asked, the reply taken if it comes in the wait (keys typed before it
// kept in order), the cursor in column 1 of the last row otherwise; nothing asked of a terminal
// that is not to be asked.
TEST(TerminalLedger, StartUpPosition) {
  struct Case {
    const char* name;
    const char* answer;
    bool asks;
    int x, y;
    bool known;  // moves are absolute from then on
    std::string sent;
    std::vector<unsigned char> keys;
  };
  const Case cases[] = {
      {"answered", "\x1b[5;12R", true, 12, 5, true, std::string(kStartQueries), {}},
      {"keys around the reply",
       "ab\x1b[5;12Rc",
       true,
       12,
       5,
       true,
       std::string(kStartQueries),
       {'a', 'b', 'c'}},
      {"a reply that answers nothing more is a key", "\x1b[5;12R\x1b[1;2R", true, 12, 5, true,
       std::string(kStartQueries), kShiftF3},
      {"off the screen, clamped",
       "\x1b[99;99R",
       true,
       30,
       10,
       true,
       std::string(kStartQueries),
       {}},
      {"no reply", "", true, 1, 10, false, std::string(kStartQueries), {}},
      {"not asked (TERM=dumb)", "\x1b[1;2R", false, 1, 10, true, "", kShiftF3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driven d({c.answer}, 30, 10, BottomRow::screen, c.asks);
    EXPECT_EQ(d.sent(), c.sent);
    EXPECT_EQ(d.ledger.position_known(), c.known);
    EXPECT_EQ(d.wherex(), c.x);
    EXPECT_EQ(d.wherey(), c.y);
    if (!c.asks) d.type(c.answer);  // a reply nobody asked for is a key
    EXPECT_EQ(d.keys(), c.keys);
  }
}

// A report that comes after the wait, however late within the query's time: typing starts at
// once from column 1 of the last row, drawn by relative moves; the report is no key and puts the
// model right, the cells moving with the cursor; after the query's time the same bytes are a key.
TEST(TerminalLedger, LateReport) {
  struct Case {
    const char* name;
    int after_ms;  // from the start-up query to the report
    bool taken;
  };
  const Case cases[] = {
      {"just after the wait", kWaitMs + 50, true},
      {"a moment before the query closes", TerminalLedger::kQueryOpenMs - 1, true},
      {"when it has closed", TerminalLedger::kQueryOpenMs, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driven d({""});
    EXPECT_EQ(d.sent(), kStartQueries);
    d.type("k");
    EXPECT_EQ(d.keys(), std::vector<unsigned char>{'k'});
    d.print("\n", Stream::standard_output);
    d.print("ab");
    // Relative moves only: the model scrolled, the terminal went down a row.
    EXPECT_EQ(d.sent(), "k\r\nab");
    EXPECT_EQ(d.wherey(), 10);
    EXPECT_EQ(d.cell(1, 9).ch, 'k');
    // The terminal had its cursor on row 1 when asked.
    d.type("\x1b[1;2R", static_cast<int>(kStart + c.after_ms - d.now));
    d.type("x");
    const std::vector<unsigned char> keys = d.keys();
    if (!c.taken) {
      std::vector<unsigned char> want = kShiftF3;
      want.push_back('x');
      EXPECT_EQ(keys, want);
      EXPECT_FALSE(d.ledger.position_known());
      continue;
    }
    EXPECT_EQ(keys, std::vector<unsigned char>{'x'});
    EXPECT_EQ(d.wherex(), 4);
    EXPECT_EQ(d.wherey(), 2);
    EXPECT_EQ(d.cell(1, 1).ch, 'k');
    EXPECT_EQ(d.cell(1, 2).ch, 'a');
    EXPECT_EQ(d.cell(3, 2).ch, 'x');
    // Known again: absolute moves.
    d.gotoxy(5, 5);
    EXPECT_EQ(d.sent(), "x\x1b[5;5H");
    // No query is open now: the same bytes are Shift-F3.
    d.type("\x1b[1;2R");
    EXPECT_EQ(d.keys(), kShiftF3);
  }
}

// Coordinates handed out before a key stay good until the next key: a report is taken into the
// model only when the program asks where the cursor is, after that key.
TEST(TerminalLedger, LateReportWaitsForTheNextCoordinates) {
  Driven d({""});
  const int x = d.wherex();
  const int y = d.wherey();
  d.type("\x1b[4;1Rq");
  EXPECT_EQ(d.getche(), 'q');
  d.gotoxy(x, y);
  d.print("Q");
  EXPECT_EQ(d.cell(1, 10).ch, 'Q');
  EXPECT_FALSE(d.ledger.position_known());
  EXPECT_EQ(d.wherey(), 4);
  EXPECT_EQ(d.cell(1, 4).ch, 'Q');
  EXPECT_TRUE(d.ledger.position_known());
}

// A newer position query supersedes older ones: a reply that answers an older query, or one
// taken but not yet put into the model when the newer query is sent, says nothing about the
// cursor; the newer query's reply does.
TEST(TerminalLedger, NewerQuerySupersedesOlderReplies) {
  struct Case {
    const char* name;
    bool old_reply_before_resize;  // the old reply comes, held by coordinates handed out
  };
  for (const Case& c : {Case{"old reply after the new query", false},
                        Case{"old reply held when the new query is sent", true}}) {
    SCOPED_TRACE(c.name);
    // Unanswered at start-up; after the resize, the old query's reply comes in the new wait,
    // the new one's later.
    Driven d({"", c.old_reply_before_resize ? "" : "\x1b[2;2R"});
    d.wherex();
    if (c.old_reply_before_resize) d.type("\x1b[2;2R");
    d.ledger.resize(40, 12);
    d.type("k");
    EXPECT_EQ(d.keys(), std::vector<unsigned char>{'k'});
    EXPECT_EQ(d.sent(), std::string(kStartQueries) + "\x1b[6nk");
    EXPECT_FALSE(d.ledger.position_known());
    EXPECT_EQ(d.wherey(), 10) << "where the model had it";
    EXPECT_TRUE(d.ledger.awaiting_reply());
    d.type("\x1b[7;5R", 500);
    d.type("j");
    EXPECT_EQ(d.keys(), std::vector<unsigned char>{'j'});
    // The reply to the new query, the echoed k and j drawn since.
    EXPECT_EQ(d.wherex(), 7);
    EXPECT_EQ(d.wherey(), 7);
    EXPECT_TRUE(d.ledger.position_known());
  }
}

// The width of a Cyrillic letter, measured once, in column 1 of the row the first line feed
// brings the cursor to, while the wait lasts; not when something was drawn first, on a screen too
// narrow, when the position was not told in time, or when nothing is asked. A late width reply
// changes nothing and is no key.
TEST(TerminalLedger, WidthMeasuredOrNot) {
  struct Case {
    const char* name;
    int columns;
    bool asks;
    const char* position;
    const char* width;  // the reply to the probe, if one is sent
    bool draw_first;
    bool probe;
    bool wide;
  };
  const Case cases[] = {
      {"narrow", 30, true, "\x1b[3;1R", "\x1b[4;2R", false, true, false},
      {"wide", 30, true, "\x1b[3;1R", "\x1b[4;3R", false, true, true},
      {"no width reply in time", 30, true, "\x1b[3;1R", "", false, true, false},
      {"drawn first", 30, true, "\x1b[3;1R", "\x1b[4;3R", true, false, false},
      {"three columns", 3, true, "\x1b[3;1R", "\x1b[4;3R", false, true, true},
      {"two columns", 2, true, "\x1b[3;1R", "\x1b[4;3R", false, false, false},
      {"no position report", 30, true, "", "\x1b[4;3R", false, false, false},
      {"not asked", 30, false, "", "\x1b[4;3R", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driven d({c.position, c.width}, c.columns, 10, BottomRow::screen, c.asks);
    d.sent();
    EXPECT_FALSE(d.ledger.double_width()) << "measured at the line feed's row";
    if (c.draw_first) d.print("x");
    d.print("\n", Stream::standard_output);
    const std::string sent = d.sent();
    EXPECT_EQ(sent.find(kProbe) != std::string::npos, c.probe) << sent;
    EXPECT_EQ(d.ledger.double_width(), c.wide);
    EXPECT_EQ(d.ledger.screen().width(), c.wide ? c.columns / 2 : c.columns);
    // Once only; a reply that comes late is taken for the probe and ignored.
    d.print("\n", Stream::standard_output);
    EXPECT_EQ(d.sent().find(kProbe), std::string::npos);
    d.type("\x1b[5;3Rk", 500);
    const std::vector<unsigned char> keys = d.keys();
    EXPECT_EQ(keys.back(), 'k');
    EXPECT_EQ(d.ledger.double_width(), c.wide);
  }
}

// A terminal that draws the letter two columns wide: every cell is two columns, across a resize.
TEST(TerminalLedger, WideCellsAreTwoColumnsAcrossAResize) {
  Driven d({"\x1b[2;1R", "\x1b[3;3R", "\x1b[4;1R"});
  d.print("\n");
  EXPECT_TRUE(d.ledger.double_width());
  EXPECT_EQ(d.wherex(), 1);
  EXPECT_EQ(d.wherey(), 3);
  d.print("a\xA6");  // a ж
  d.gotoxy(15, 3);
  d.print("z");
  d.ledger.resize(40, 12);
  EXPECT_EQ(d.wherey(), 4);
  EXPECT_EQ(d.ledger.screen().width(), 20);
  EXPECT_NE(d.sent().find(std::string(kProbe) + "a \xD0\xB6\x1b[3;29Hz \x1b[4;1H"),
            std::string::npos);
}

// A resize: the new size taken at once, the position asked again before the next key and, until
// its report comes, moves relative to where the model has the cursor; a terminal not asked moves
// absolutely as before.
TEST(TerminalLedger, ResizeAsksThePositionAgain) {
  struct Case {
    const char* name;
    bool asks;
    std::string answer;
    std::string sent;  // from the resize to the drawn 'k'
    int x, y;
  };
  const Case cases[] = {
      {"answered", true, "\x1b[3;4R", "\x1b[6nk", 5, 3},
      {"unanswered", true, "", "\x1b[6nk", 8, 2},
      {"not asked", false, "\x1b[3;4R", "\x1b[2;7Hk", 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driven d({"\x1b[2;2R", c.answer}, 30, 10, BottomRow::screen, c.asks);
    if (!c.asks) d.gotoxy(2, 2);
    d.print("hello");
    d.sent();
    d.ledger.resize(40, 12);
    EXPECT_EQ(d.ledger.screen().width(), 40);
    EXPECT_EQ(d.ledger.screen().height(), 12);
    EXPECT_EQ(d.cell(2, 2).ch, 'h');
    d.type("k");
    EXPECT_EQ(d.keys(), std::vector<unsigned char>{'k'});
    EXPECT_EQ(d.sent(), c.sent);
    EXPECT_EQ(d.wherex(), c.x);
    EXPECT_EQ(d.wherey(), c.y);
    EXPECT_EQ(d.ledger.position_known(), !c.answer.empty() || !c.asks);
  }
}

// Continued after a stop: the rendition reset at once and the position asked before the next
// key; a terminal not asked only gets the reset.
TEST(TerminalLedger, ContinueAsksThePositionAgain) {
  struct Case {
    const char* name;
    bool asks;
    std::string sent;  // from the continue to the drawn 'k'
    int x, y;
  };
  const Case cases[] = {
      {"asked", true, "\x1b[0m\x1b[6nk", 7, 8},
      {"not asked", false, "\x1b[0mk", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driven d({"\x1b[1;1R", "\x1b[8;6R"}, 30, 10, BottomRow::screen, c.asks);
    d.gotoxy(1, 1);
    d.sent();
    d.ledger.continued();
    d.type("k");
    EXPECT_EQ(d.keys(), std::vector<unsigned char>{'k'});
    EXPECT_EQ(d.sent(), c.sent);
    EXPECT_EQ(d.wherex(), c.x);
    EXPECT_EQ(d.wherey(), c.y);
  }
}

// Kept, the last row is out of the screen: taken before the position is asked; a report on that
// row is the screen's last row, and the next move says so; the ways out learn each new text.
TEST(TerminalLedger, KeptRow) {
  struct Case {
    const char* name;
    const char* answer;
    int x, y;
    std::string moved;  // the move that says where the cursor is, once the report is taken
  };
  const Case cases[] = {
      {"above the row", "\x1b[4;6R", 6, 4, ""},
      {"on the row", "\x1b[10;3R", 3, 9, "\x1b[9;3H"},
  };
  const TerminalWriter row(30, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driven d({c.answer}, 30, 10, BottomRow::kept);
    EXPECT_TRUE(d.ledger.has_row());
    EXPECT_EQ(d.ledger.screen().height(), 9);
    EXPECT_EQ(d.sent(), "\x1b[0m" + row.keep_row("") + "\x1b[6n" + c.moved);
    const auto taken = d.ledger.take_row_bytes();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->leave, row.free_row());
    EXPECT_EQ(taken->back, row.keep_row(""));
    EXPECT_FALSE(d.ledger.take_row_bytes()) << "once after each change";
    EXPECT_EQ(d.wherex(), c.x);
    EXPECT_EQ(d.wherey(), c.y);
    d.print("b");
    EXPECT_EQ(d.sent(), "b");
    EXPECT_TRUE(d.ledger.show_row("text"));
    EXPECT_EQ(d.sent(), row.row_text("text"));
    const auto shown = d.ledger.take_row_bytes();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->back, row.keep_row("text"));
  }
}

// A resize takes the row again on the new last row, or gives it back on a terminal too low to
// keep one, and takes it again when it grows; no row on a terminal not asked.
TEST(TerminalLedger, KeptRowAcrossResizes) {
  Driven d({"\x1b[2;2R", "\x1b[3;4R", "\x1b[2;4R", "\x1b[5;4R"}, 30, 10, BottomRow::kept);
  EXPECT_TRUE(d.ledger.show_row("abc"));
  d.ledger.take_row_bytes();
  d.sent();
  struct Step {
    int rows;
    bool kept;
    std::string sent;  // on the resize
    std::string leave;
  };
  const TerminalWriter high(40, 11);
  const Step steps[] = {
      {12, true, high.keep_row("abc"), high.free_row()},
      {2, false, high.full_region(), ""},
      {12, true, high.keep_row("xyz"), high.free_row()},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.rows);
    d.ledger.resize(40, s.rows);
    EXPECT_EQ(d.ledger.has_row(), s.kept);
    EXPECT_EQ(d.ledger.screen().height(), s.kept ? s.rows - 1 : s.rows);
    EXPECT_EQ(d.sent(), s.sent);
    const auto bytes = d.ledger.take_row_bytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->leave, s.leave);
    // Shown only while a row is kept; kept for when it is again.
    EXPECT_EQ(d.ledger.show_row("xyz"), s.kept);
    EXPECT_EQ(d.sent(), s.kept ? high.row_text("xyz") : "");
    d.type("k");
    d.keys();
    d.sent();
  }
  Driven dumb({}, 30, 10, BottomRow::kept, false);
  EXPECT_FALSE(dumb.ledger.has_row());
  EXPECT_FALSE(dumb.ledger.show_row("text"));
  EXPECT_EQ(dumb.sent(), "");
}

// A text shown before the width is measured is drawn again, two columns a glyph, once it is.
TEST(TerminalLedger, RowShownBeforeTheWidthIsKnownIsDrawnAgain) {
  Driven d({"\x1b[9;1R", "\x1b[9;3R"}, 30, 10, BottomRow::kept);
  d.ledger.show_row("ab");
  d.print("\n");
  EXPECT_TRUE(d.ledger.double_width());
  TerminalWriter wide(30, 9);
  wide.set_double_width(true);
  EXPECT_NE(d.sent().find(std::string(kProbe) + wide.row_text("ab")), std::string::npos);
}

// A data read gives way to a Ctrl-C waiting among the keys, the NUL key's 0 and 3 among them.
TEST(TerminalLedger, CtrlCAmongTheKeys) {
  struct Case {
    std::string typed;
    bool ctrl_c;
  };
  for (const Case& c : {Case{"ab", false},
                        Case{"a\x03"
                             "b",
                             true},
                        Case{std::string(1, '\0'), true}, Case{"\x1b[A", false}}) {
    Driven d({"\x1b[1;1R"});
    d.type(c.typed);
    EXPECT_EQ(d.ledger.ctrl_c_waiting(), c.ctrl_c) << c.typed;
  }
}

}  // namespace
}  // namespace sc
