// The terminal ledger driven as the terminal console drives it, by a driver here that plays the
// terminal and the clock: console operations, bytes arriving (keys, position replies in time,
// late or after their query has closed, garbage), clock steps past the 200 ms wait and the
// query's 3 s, resizes and continues. Checked after every step: the cursor on the screen of the
// expected height; every byte sent is one of the sequences the terminal console lists (a small
// parser here: CUP within the terminal and above a kept row outside the row's ESC 7 ... ESC 8
// groups, relative moves of 2 or more when counted, only the listed renditions, regions and
// erases, ESC 7 and ESC 8 paired within one write, text as UTF-8 glyphs); a position query only at
// the start-up and before the next key after a resize or a continue, never with TERM=dumb; the
// width probe at most once, only after an in-time start-up report and before any glyph is drawn;
// the rendition reset at a continue. With the input's keys made of whole known sequences, the
// keys come out as a reference built from the bytes sent predicts: in order, none lost or
// duplicated, a reply being no key while a query is open (one reply a query) and after that the
// key the decoder's table makes of it (F3 and its modified forms, or none).
//
// Input: a byte of flags (bit 0: TERM=dumb; bit 1: the last row kept; bit 2: raw bytes instead
// of whole keys), the terminal's columns and rows, then up to 64 events: a byte saying which,
// and its arguments. A wait right after a query reads one byte: 0 for no answer in time, else
// an answer's delay and its bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/charset.h"
#include "console/console.h"
#include "console/terminal_ledger.h"
#include "tests/fuzz/support.h"

namespace {

using sc::BottomRow;
using sc::Stream;
using sc::fuzz::check;

constexpr int kMostEvents = 64;
// A terminal's size: the ledger's rules are at its edges, and a larger screen costs only time.
constexpr int kMostColumns = 40;
constexpr int kMostRows = 12;
// The console's wait for a reply right after its query.
constexpr int kWaitMs = 200;
constexpr std::int64_t kQueryOpenMs = 3000;
constexpr std::string_view kProbeStart = "\r\xD0\x96";

// What the bytes sent must be, and what they tell of the queries.
class Sent {
 public:
  void start(int columns, int rows, int screen_rows) {
    columns_ = columns;
    rows_ = rows;
    screen_rows_ = screen_rows;
    queries = probes = 0;
    glyphs_ = 0;
    drawn_before_probe = false;
    reset = false;
  }
  void resize(int columns, int rows, int screen_rows) {
    columns_ = columns;
    rows_ = rows;
    screen_rows_ = screen_rows;
  }

  // One write's bytes: counts its queries and probes, notes a rendition reset and any glyph.
  void parse(std::string_view s) {
    queries = probes = 0;
    reset = false;
    bool saved = false;
    std::size_t i = 0;
    while (i < s.size()) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == 0x1b) {
        check(i + 1 < s.size(), "a lone ESC sent");
        const char next = s[i + 1];
        if (next == '7' || next == '8') {
          check((next == '7') != saved, "ESC 7 and ESC 8 out of pairs");
          saved = next == '7';
          i += 2;
          continue;
        }
        check(next == '[', "an escape other than CSI, ESC 7, ESC 8 sent");
        std::size_t j = i + 2;
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'))
          ++j;
        check(j < s.size(), "a CSI without its final byte");
        csi(s.substr(i + 2, j - i - 2), s[j], saved, s.substr(0, i));
        i = j + 1;
        continue;
      }
      if (c == '\r' || c == '\n' || c == '\a') {
        ++i;
        continue;
      }
      check(c >= 0x20 && c != 0x7f, "a control byte sent");
      // A blank may be a scroll's repainted row, which the probe's row may be.
      if (!saved && c != ' ') ++glyphs_;
      i += glyph(s.substr(i));
    }
    check(!saved, "ESC 7 left without its ESC 8");
  }

  int queries = 0;  // position queries of the last write, probes not counted
  int probes = 0;
  bool drawn_before_probe = false;  // a glyph other than a blank sent on the screen first
  bool reset = false;               // the last write reset the rendition

 private:
  // The decimal fields of a CSI's parameters, -1 for an empty one; no listed sequence has more
  // than a rendition's few.
  struct Fields {
    std::array<int, 8> v{};
    std::size_t n = 0;
    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    int operator[](std::size_t i) const { return v[i]; }
    const int* begin() const { return v.data(); }
    const int* end() const { return v.data() + n; }
  };
  static Fields fields(std::string_view p) {
    Fields out;
    if (p.empty()) return out;
    int v = -1;
    for (const char c : p) {
      if (c == ';') {
        check(out.n + 1 < out.v.size(), "a CSI with too many parameters");
        out.v[out.n++] = v;
        v = -1;
      } else {
        v = std::min(v < 0 ? 0 : v, 100000) * 10 + (c - '0');
      }
    }
    out.v[out.n++] = v;
    return out;
  }

  void csi(std::string_view params, char final, bool saved, std::string_view before) {
    const Fields f = fields(params);
    switch (final) {
      case 'H':
        check(f.size() == 2 && f[0] >= 1 && f[1] >= 1 && f[1] <= columns_,
              "CUP malformed or off the terminal");
        check(f[0] <= (saved ? rows_ : screen_rows_), "CUP below the screen");
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D': {
        check(f.size() <= 1, "a move with more than one count");
        const int most = final == 'A' || final == 'B' ? rows_ : columns_;
        check(f.empty() || (f[0] >= 2 && f[0] < most), "a move's count out of range");
        break;
      }
      case 'm':
        check(!f.empty(), "SGR without parameters");
        for (const int v : f) {
          check(v == 0 || v == 5 || v == 25 || (v >= 30 && v <= 37) || v == 39 ||
                    (v >= 40 && v <= 47) || v == 49 || (v >= 90 && v <= 97),
                "an SGR parameter not listed");
          if (v == 0) reset = true;
        }
        break;
      case 'r':
        check(saved, "a scroll region set outside ESC 7 ... ESC 8");
        check(f.empty() || (f.size() == 2 && f[0] == 1 && f[1] == rows_ - 1),
              "a scroll region other than full or above the kept row");
        break;
      case 'K':
        check(f.empty(), "EL with a parameter");
        break;
      case 'X':
        check(f.size() == 1 && f[0] == 2, "ECH other than the probe's");
        break;
      case 'n':
        check(f.size() == 1 && f[0] == 6, "a DSR other than the position query");
        if (before.ends_with(kProbeStart)) {
          ++probes;
          // The probe's own glyph not counted.
          drawn_before_probe = drawn_before_probe || glyphs_ > 1;
        } else {
          ++queries;
        }
        break;
      default:
        check(false, "a CSI with a final byte not listed");
    }
  }

  // The length of one UTF-8 glyph at the front of s, a printable character.
  static std::size_t glyph(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    check(b0 >= 0xC2 && b0 < 0xF5 && s.size() >= n, "bad UTF-8 lead sent");
    char32_t cp = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[k]);
      check((b & 0xC0) == 0x80, "bad UTF-8 continuation sent");
      cp = cp << 6 | (b & 0x3F);
    }
    check(cp >= 0xA0 && !(cp >= 0xD800 && cp < 0xE000) && cp <= 0x10FFFF &&
              (n != 3 || cp >= 0x800) && (n != 4 || cp >= 0x10000),
          "a glyph sent that is no printable character");
    return n;
  }

  int columns_ = 1, rows_ = 1, screen_rows_ = 1;
  int glyphs_ = 0;  // sent on the screen (not on the kept row) since the start, blanks not counted
};

// Mostly small sizes, where every edge is near.
int size_from(std::uint8_t b, int most) {
  return 1 + (b < 192 ? b % 8 : b) % most;
}

void append_number(std::string& s, int n) {
  if (n >= 10) append_number(s, n / 10);
  s += static_cast<char>('0' + n % 10);
}

// The terminal's character set, built once: building one costs more than a short input's run.
const sc::Charset& utf8() {
  static const sc::Charset charset;
  return charset;
}

// The ledger, the terminal and the clock, with what the keys must be.
class Driver {
 public:
  Driver(sc::fuzz::Input& in, int columns, int rows, bool asks, BottomRow bottom, bool raw)
      : ledger(columns, rows, utf8(), asks, bottom),
        in_(in),
        asks_(asks),
        bottom_(bottom),
        raw_(raw),
        columns_(columns),
        rows_(rows) {
    sent_.start(columns, rows, screen_rows(rows));
    ledger.start(now_);
    const std::string first = ledger.take();
    sent_.parse(first);
    check(sent_.queries == (asks ? 1 : 0) && sent_.probes == 0, "the start-up's queries");
    if (asks) check(sent_.reset, "no rendition reset at start-up");
    if (!asks) check(first.empty(), "something sent to a terminal not asked");
    check(ledger.has_row() == (asks && sc::keeps_row(bottom, rows)), "row kept or not");
    opened(sent_.queries + sent_.probes);
    check(ledger.waiting() == asks, "no wait after the start-up query");
    wait();
    // A start-up report in the wait allows the probe, on a screen of three columns or more (the
    // wait is too short for the query to close unanswered); raw bytes may hold a report that the
    // driver does not follow.
    probe_allowed_ = asks && (open_.empty() || raw) && ledger.screen().width() >= 3;
    // Answered in time, the cursor is where the report says, within the screen.
    if (asks && !raw && open_.empty()) {
      const sc::Screen& screen = ledger.screen();
      check(screen.x() == std::clamp(last_reply_.second, 1, screen.width()) &&
                screen.y() == std::clamp(last_reply_.first, 1, screen.height()),
            "the cursor not where the start-up report put it");
    }
    after_step();
  }

  void step() {
    // Bit 4 of the byte: to standard output, for the writes.
    const std::uint8_t op = in_.byte();
    switch ((op & 0x0F) % 12) {
      case 0:
        put(in_.byte(), op & 0x10 ? Stream::standard_output : Stream::console);
        break;
      case 1: {
        const std::string text = in_.field(8);
        for (const char c : text)
          ledger.put(static_cast<unsigned char>(c),
                     op & 0x10 ? Stream::standard_output : Stream::console);
        finish();
        break;
      }
      case 2: {
        const int x = in_.byte() % (ledger.screen().width() + 2);
        const int y = in_.byte() % (ledger.screen().height() + 2);
        const bool on =
            x >= 1 && y >= 1 && x <= ledger.screen().width() && y <= ledger.screen().height();
        check(ledger.gotoxy(x, y) == on, "gotoxy moved off the screen or not on it");
        if (on) finish();
        break;
      }
      case 3:
        ledger.textcolor(in_.byte());
        break;
      case 4:
        getche();
        break;
      case 5: {
        sync();
        const int x = ledger.hand_out();
        check(x == ledger.screen().x(), "wherex is not the model's column");
        break;
      }
      case 6:
      case 7: {
        // Soon, or just before or when the last query closes.
        const std::uint8_t b = in_.byte();
        const std::int64_t closes = last_query_ms_ + kQueryOpenMs - (b & 1);
        type(b < 200 ? 1 + b % 60 : static_cast<int>(std::max<std::int64_t>(1, closes - now_)));
        break;
      }
      case 8: {
        // Small steps, the wait's, the 50 ms of a pending escape, and past a query's time.
        const std::uint8_t b = in_.byte();
        static constexpr int kSteps[] = {1, 49, 50, kWaitMs, 1000, 2999, 3000};
        later(b < 128 ? b % 60 : kSteps[(b - 128) % std::size(kSteps)]);
        break;
      }
      case 9: {
        const int columns = size_from(in_.byte(), kMostColumns);
        const int rows = size_from(in_.byte(), kMostRows);
        ledger.resize(columns, rows);
        rows_ = rows;
        columns_ = columns;
        sent_.resize(columns, rows, screen_rows(rows));
        take();
        check(sent_.queries == 0 && sent_.probes == 0, "a query sent at the resize itself");
        owed_ = asks_;
        break;
      }
      case 10:
        ledger.continued();
        take();
        check(sent_.reset, "no rendition reset at a continue");
        check(sent_.queries == 0 && sent_.probes == 0, "a query sent at the continue itself");
        owed_ = asks_;
        break;
      case 11: {
        const std::string text = in_.field(12);
        check(ledger.show_row(text) == ledger.has_row(), "a row shown where none is kept");
        take();
        break;
      }
    }
    after_step();
  }

  // The input's end: what is pending decided and every key read.
  void end() {
    ledger.end_input();
    ledger.take_events(now_);
    while (ledger.has_key())
      getche();
    check(raw_ || keys_.empty(), "a key lost");
    after_step();
  }

  sc::TerminalLedger ledger;

 private:
  int screen_rows(int rows) const {
    return asks_ && sc::keeps_row(bottom_, rows) ? rows - 1 : rows;
  }

  void put(unsigned char c, Stream stream) {
    ledger.put(c, stream);
    finish();
  }

  void getche() {
    sync();
    ledger.take_report();
    if (!raw_) check(ledger.has_key() == !keys_.empty(), "a key lost or one too many");
    if (!ledger.has_key()) return;
    const sc::Key key = ledger.take_key();
    if (!raw_) {
      check(key.byte == keys_.front(), "a key out of order or not the one typed");
      keys_.erase(keys_.begin());
    }
    finish();
  }

  // Where getche and wherex look for a position owed.
  void sync() {
    const bool asked = ledger.ask_if_owed(now_);
    check(asked == owed_, "the position not asked when owed, or asked when not");
    owed_ = false;
    if (!asked) return;
    take();
    check(sent_.queries == 1 && sent_.probes == 0, "the owed query not sent once");
    opened(1);
    wait();
  }

  void finish() {
    ledger.finish(now_);
    take();
    check(sent_.queries == 0, "a position query sent by an operation");
    check(sent_.probes == 0 || ledger.waiting(), "a probe without its wait");
    wait();
  }

  // As the terminal console waits right after a query: until the reply or the wait's time.
  void wait() {
    while (ledger.waiting()) {
      take();
      check(sent_.queries == 0, "a position query sent while waiting");
      const std::int64_t deadline = now_ + kWaitMs;
      const std::uint8_t a = in_.byte();
      if (a != 0) type(1 + a % (kWaitMs - 1));
      if (ledger.awaiting_reply()) {
        now_ = std::max(now_, deadline);
        expire();
        ledger.take_events(now_);
      }
      ledger.end_wait(now_);
    }
    take();
    check(sent_.queries == 0, "a position query sent at the end of a wait");
    check(sent_.probes == 0, "a probe sent with no wait");
  }

  // Bytes from the terminal after_ms later: whole key sequences, or raw bytes.
  void type(int after_ms) {
    now_ += after_ms;
    expire();
    std::string bytes;
    if (raw_) {
      bytes = in_.field(16);
    } else {
      for (int n = in_.byte() % 8; n > 0; --n)
        key(bytes);
    }
    ledger.feed({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, now_);
    ledger.take_events(now_);
    if (!raw_) {
      check(ledger.ctrl_c_waiting() == (std::find(keys_.begin(), keys_.end(), 3) != keys_.end()),
            "Ctrl-C waiting or not, unlike the keys typed");
    }
  }

  void later(int ms) {
    now_ += ms;
    expire();
    ledger.take_events(now_);
  }

  // One whole key sequence appended to bytes, and the keys it must give.
  void key(std::string& bytes) {
    const std::uint8_t t = in_.byte();
    const std::uint8_t v = in_.byte();
    switch (t % 8) {
      case 0:
        bytes += static_cast<char>(0x20 + v % 95);
        keys_.push_back(static_cast<unsigned char>(0x20 + v % 95));
        break;
      case 1:
      case 2: {
        // Small numbers mostly: row 1 makes F3 of the modifier.
        const int row = v < 192 ? v % 16 : v;
        const std::uint8_t w = in_.byte();
        const int col = w < 192 ? w % 16 : w;
        bytes += "\x1b[";
        append_number(bytes, row);
        bytes += ';';
        append_number(bytes, col);
        bytes += 'R';
        reply(row, col);
        break;
      }
      case 3:
        bytes += "\x1b[";
        bytes += "ABCD"[v % 4];
        // Up, Down, Right, Left.
        keys_.insert(keys_.end(), {0, std::array<unsigned char, 4>{72, 80, 77, 75}[v % 4]});
        break;
      case 4:
        // а..п: CP866 0xA0..0xAF.
        bytes += "\xD0";
        bytes += static_cast<char>(0xB0 + v % 16);
        keys_.push_back(static_cast<unsigned char>(0xA0 + v % 16));
        break;
      case 5:
        bytes += '\0';
        keys_.insert(keys_.end(), {0, 3});
        break;
      case 6:
        bytes += "\x1bOP";
        keys_.insert(keys_.end(), {0, 59});
        break;
      case 7: {
        static constexpr std::string_view kControls = "\r\n\x03\x7f\x08\t";
        static constexpr std::string_view kKeys = "\r\n\x03\x08\x08\t";
        bytes += kControls[v % kControls.size()];
        keys_.push_back(static_cast<unsigned char>(kKeys[v % kKeys.size()]));
        break;
      }
    }
  }

  // A position report typed: the reply to the oldest open query, or the key it makes.
  void reply(int row, int col) {
    if (!open_.empty()) {
      last_reply_ = {row, col};
      open_.erase(open_.begin());
      return;
    }
    if (row != 1) return;
    // F3's plain, Shift, Alt and Ctrl codes by the modifier 1, 2, 3, 5; any other is no key.
    const int code = col == 1 ? 61 : col == 2 ? 86 : col == 3 ? 106 : col == 5 ? 96 : 0;
    if (code != 0) keys_.insert(keys_.end(), {0, static_cast<unsigned char>(code)});
  }

  void opened(int n) {
    last_query_ms_ = now_;
    for (int i = 0; i < n; ++i)
      open_.push_back(now_);
  }

  void expire() {
    while (!open_.empty() && now_ - open_.front() >= kQueryOpenMs)
      open_.erase(open_.begin());
  }

  // What the ledger asks to send now, parsed; the probe's query counted as open.
  void take() {
    sent_.parse(ledger.take());
    if (sent_.probes != 0) {
      check(sent_.probes == 1 && probe_allowed_ && !sent_.drawn_before_probe,
            "a width probe not allowed, twice, or after a glyph was drawn");
      probe_allowed_ = false;
      opened(1);
    }
    check(asks_ || (sent_.queries == 0 && sent_.probes == 0), "a query sent with TERM=dumb");
    if (const auto row = ledger.take_row_bytes()) {
      check(asks_, "row bytes for a terminal not asked");
      Sent group = sent_;
      group.parse(row->leave);
      group.parse(row->back);
      check(group.queries == 0 && group.probes == 0, "a query in the row's bytes");
    }
  }

  void after_step() {
    const sc::Screen& s = ledger.screen();
    check(s.height() == screen_rows(rows_), "the screen's height is not the terminal's");
    check(s.width() >= 1 && s.width() <= columns_, "the screen wider than the terminal");
    check(s.x() >= 1 && s.x() <= s.width() && s.y() >= 1 && s.y() <= s.height(),
          "the cursor off the screen");
    check(ledger.has_row() == (asks_ && sc::keeps_row(bottom_, rows_)), "row kept or not");
    check(!ledger.waiting(), "left waiting after a step");
    check(asks_ || ledger.position_known(), "moves relative with TERM=dumb");
  }

  sc::fuzz::Input& in_;
  bool asks_;
  BottomRow bottom_;
  bool raw_;
  int columns_ = 1, rows_ = 1;
  std::int64_t now_ = 1000;
  Sent sent_;
  std::int64_t last_query_ms_ = 0;
  std::pair<int, int> last_reply_;  // the row and column of the last report that answered
  // Short, and a deque allocates a block at once.
  std::vector<std::int64_t> open_;  // when each query whose reply is owed was sent
  std::vector<unsigned char> keys_;
  bool owed_ = false;
  bool probe_allowed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const int columns = size_from(in.byte(), kMostColumns);
  const int rows = size_from(in.byte(), kMostRows);
  Driver d(in, columns, rows, (flags & 1) == 0, flags & 2 ? BottomRow::kept : BottomRow::screen,
           (flags & 4) != 0);
  for (int i = 0; i < kMostEvents && !in.empty(); ++i)
    d.step();
  d.end();
  return 0;
}
