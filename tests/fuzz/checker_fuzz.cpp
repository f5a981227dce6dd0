// The whole checker: arbitrary keys through the real key loop and velmo on the virtual console,
// with arbitrary "dict.dat" and "spec.dat" (read as regular files served from memory), under the
// rules of either program (the input picks one). Pauses are taken on a virtual clock. Checked
// against a reference written here from the rules alone (its own key loop, word check, root
// extraction and comparison, and its own screen, none of them the checker's or the console's):
// the cursor stays on the screen after every operation; the same keys are read, and between them
// the same colours are set and the same pauses asked for, so that every word looked up got the
// reference's verdict and every pause its length; at the end the exit status, slovo and count are
// the reference's, and so is every cell of the screen (character and colours) and the cursor, as
// the reference drew its echoes, red rewrites and re-printed delimiters. With the suggestions'
// row (the bottom row kept, the real suggestion engine over the in-memory index of the same
// files), the screen is the rows above it; the engine is asked once for each red word that is not
// empty, with that word, and the row is left showing the line for the last one and the engine's
// answer for it (cut to the row), or was never touched when there was none.
//
// Input: a byte of flags (bit 0: the basic rules; bit 1: the suggestions' row), screen width and
// height, the cursor's start column and row, count's start value (two bytes, little-endian: count
// is 16 bits and wraps), the field of "spec.dat" (up to 255 bytes), the field of "dict.dat" (up to
// 256 bytes), then up to 64 keys (CP866 bytes as getche returns them). Every word looked up reloads
// "spec.dat" and reads "dict.dat", so the limits keep a run to a few dozen look-ups; the look-up
// and root extraction targets take longer files.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/affix_table.h"
#include "analysis/dictionary_index.h"
#include "analysis/suggest.h"
#include "basic/basic_rules.h"
#include "checker/checker.h"
#include "checker/rules.h"
#include "console/virtual_console.h"
#include "tests/fuzz/memory_stream.h"
#include "tests/fuzz/reference_rasbor.h"
#include "tests/fuzz/reference_values.h"
#include "tests/fuzz/support.h"

namespace {

using sc::fuzz::Bytes;
using sc::fuzz::check;

constexpr std::size_t kMaxDict = 256;
constexpr std::size_t kMaxKeys = 64;

// What the console was asked to do, in order, as far as the verdicts and pauses show in it.
enum Event : int {
  kKey = 1 << 16,     // | the key byte
  kColour = 2 << 16,  // | the colour
  kDelay = 3 << 16,   // | the milliseconds
  kError = 4 << 16,   // a system-error report
  kRow = 5 << 16,     // a line shown on the kept row
};

// The screen as the console's rules draw it, with no code of console/: cells row by row, each a
// byte and its colours packed in 32 bits, the cursor from 1, the text attribute.
struct ReferenceScreen {
  // Colours: 0-15 (background 0-7), or kDefault for the terminal's own.
  static constexpr std::uint32_t kDefault = 0xFF;
  struct Colours {
    std::uint32_t fg = kDefault, bg = kDefault;
    bool blink = false;
  };
  static std::uint32_t pack(unsigned char ch, Colours c) {
    return ch | c.fg << 8 | c.bg << 16 | std::uint32_t{c.blink} << 24;
  }

  int w = 1, h = 1, x = 1, y = 1;
  Colours attr;
  std::vector<std::uint32_t> cells;

  void start(int width, int height, int cx, int cy) {
    w = width;
    h = height;
    x = y = 1;
    gotoxy(cx, cy);
    attr = {};
    cells.assign(static_cast<std::size_t>(w * h), pack(' ', {}));
  }
  std::uint32_t& at(int cx, int cy) {
    return cells[static_cast<std::size_t>((cy - 1) * w + cx - 1)];
  }

  void gotoxy(int cx, int cy) {
    if (cx >= 1 && cx <= w && cy >= 1 && cy <= h) x = cx, y = cy;
  }
  void textcolor(int c) {
    attr.fg = static_cast<std::uint32_t>(c & 15);
    attr.blink = (c & 0x80) != 0;
  }
  void down() {
    if (y < h) {
      ++y;
      return;
    }
    std::copy(cells.begin() + w, cells.end(), cells.begin());
    std::fill(cells.end() - w, cells.end(), pack(' ', attr));
  }
  // One byte of console output (in the text attribute, a line feed alone) or of standard output
  // (in the cell's own colours, a line feed after a carriage return).
  void put(unsigned char c, bool console) {
    switch (c) {
      case 7:
        return;
      case 8:
        x = std::max(x - 1, 1);
        return;
      case 13:
        x = 1;
        return;
      case 10:
        if (!console) x = 1;
        down();
        return;
      default:
        std::uint32_t& cell = at(x, y);
        cell = console ? pack(c, attr) : (cell & ~0xFFu) | c;
        if (++x > w) {
          x = 1;
          down();
        }
    }
  }
  void putch(unsigned char c) { put(c, true); }
  // Standard output, and console output (cprintf).
  void print(std::string_view s) {
    for (const char c : s)
      put(static_cast<unsigned char>(c), false);
  }
  void cprint(std::string_view s) {
    for (const char c : s)
      putch(static_cast<unsigned char>(c));
  }
};

// The reference: the key loop, the word check and root extraction, straight from the rules,
// drawing on its own screen.
struct Reference {
  sc::fuzz::ReferenceRasbor affixes;
  bool basic = false;
  sc::fuzz::ReferenceDictionary dictionary;

  std::vector<int> events;
  ReferenceScreen screen;
  bool row = false;  // the bottom row is kept for the suggestions
  Bytes slovo{};
  std::int16_t count = 0;
  std::int16_t x = 0, y = 0, error = 0;
  unsigned char q = 0;
  // The red words that are not empty, in order, when a row is kept: those it is drawn for.
  std::vector<std::string> red;

  void load(const std::string& affix_text, const std::string& dict) {
    affixes.load(affix_text, basic);
    dictionary.load(dict);
  }

  void textcolor(int c) {
    events.push_back(kColour | c);
    screen.textcolor(c);
  }

  // The word in slovo rewritten in red over its echo, and the delimiter again after it.
  void mark() {
    textcolor(sc::fuzz::kReferenceRed);
    screen.print("\b");
    if (error == 1) screen.gotoxy(x, y);
    const std::string_view word(reinterpret_cast<const char*>(slovo.data()),
                                std::find(slovo.begin(), slovo.end(), 0) - slovo.begin());
    for (std::size_t i = 0; i < word.size(); ++i)
      screen.print("\b");
    screen.cprint(word);
    screen.putch(' ');
    if (!basic && q != ' ') screen.put(q, false);
    textcolor(sc::fuzz::kReferenceLightGrey);
    // An empty word's red blank leaves the row as it was.
    if (row && !word.empty()) {
      events.push_back(kRow);
      red.emplace_back(word);
    }
  }

  bool word_end(unsigned char c) const { return c == ' ' || (basic && c == 10); }

  void velmo() {
    Bytes word{};
    std::int16_t n = 0;
    for (std::size_t j = 0; j < 30; ++j) {
      if (word_end(slovo[j])) {
        slovo[j] = 0;
        word[static_cast<std::size_t>(n)] = 10;
        affixes.rasbor(word, n);
        const bool found = sc::fuzz::reference_number(sc::fuzz::text_of(word)) ||
                           sc::fuzz::reference_number(sc::fuzz::text_of(slovo)) ||
                           dictionary.holds(affixes, word, slovo);
        if (!found) {
          mark();
          count = sc::fuzz::kReferenceCountStart;
        } else {
          if (count == sc::fuzz::kReferenceCountTrigger)
            events.push_back(kDelay | values().found_pause_ms);
          count = static_cast<std::int16_t>(count - 1);
        }
        return;
      }
      word[static_cast<std::size_t>(n++)] = slovo[j];
      if (slovo[j] == 10 || slovo[j] == 0) return;
    }
  }

  const sc::fuzz::ReferenceValues& values() const {
    return basic ? sc::fuzz::kReferenceBasic : sc::fuzz::kReferenceFull;
  }

  bool delimiter(unsigned char c) const {
    return c != 0 && values().delimiters.find(static_cast<char>(c)) != std::string_view::npos;
  }

  // The exit status.
  int key_loop(std::string_view keys) {
    if (!basic) textcolor(sc::fuzz::kReferenceLightGrey);
    screen.print("\n\n");
    std::size_t next = 0;
    for (;;) {
      std::int16_t s = 0;
      while (s < 30) {
        if (!basic) {
          x = static_cast<std::int16_t>(screen.x);
          y = static_cast<std::int16_t>(screen.y);
        }
        if (next == keys.size()) return 0;
        const auto c = static_cast<unsigned char>(keys[next++]);
        events.push_back(kKey | c);
        screen.putch(c);
        slovo[static_cast<std::size_t>(s)] = c;
        if (!basic && s == 0 && c == 10) {
          screen.gotoxy(screen.x, screen.y - 1);
          continue;
        }
        if (c == 8) {
          screen.print(" \b");
          if (s > 0) --s;
          continue;
        }
        if (c == 3) return 3;
        if (!basic && c == 13) {
          error = 1;
          screen.gotoxy(x, y);
          q = ' ';
        } else {
          q = c;
        }
        if (delimiter(q)) {
          if (!basic) slovo[static_cast<std::size_t>(s)] = ' ';
          velmo();
          slovo = {};
          if (error == 1) {
            screen.print("\n");
            error = 0;
          }
          if (values().word_pause_ms > 0) events.push_back(kDelay | values().word_pause_ms);
          break;
        }
        ++s;
      }
    }
  }
};

// The virtual console, watched: every operation is passed on, the cursor is checked after it,
// and the key reads, colours, pauses and error reports are recorded in order.
class Watched final : public sc::Console {
 public:
  Watched(sc::VirtualConsole& con, std::vector<int>& events) : con_(con), events_(events) {}

  std::int64_t clock_ms() const { return clock_ms_; }

  sc::Key getche() override {
    const sc::Key k = con_.getche();
    if (k.kind == sc::Key::Kind::byte) events_.push_back(kKey | k.byte);
    on_screen();
    return k;
  }
  void putch(unsigned char c) override {
    con_.putch(c);
    on_screen();
  }
  void textcolor(int c) override {
    con_.textcolor(c);
    events_.push_back(kColour | (c & 0xFFFF));
  }
  int wherex() override { return con_.wherex(); }
  int wherey() override { return con_.wherey(); }
  void gotoxy(int x, int y) override {
    con_.gotoxy(x, y);
    on_screen();
  }
  void delay(int ms) override {
    check(ms >= 0, "a negative pause");
    con_.delay(ms);
    clock_ms_ += ms;
    events_.push_back(kDelay | (ms & 0xFFFF));
  }
  void perror(const char* s, int err) override {
    con_.perror(s, err);
    events_.push_back(kError);
    on_screen();
  }
  void show_row(std::string_view cp866) override {
    con_.show_row(cp866);
    events_.push_back(kRow);
  }
  bool has_row() const override { return con_.has_row(); }

 protected:
  void write_console(std::span<const unsigned char> bytes) override {
    for (const unsigned char c : bytes) {
      con_.putch(c);
      on_screen();
    }
  }
  void write_stdout(std::span<const unsigned char> bytes) override {
    for (const unsigned char c : bytes) {
      con_.printf("%c", c);
      on_screen();
    }
  }

 private:
  void on_screen() const {
    check(con_.wherex() >= 1 && con_.wherex() <= con_.width() && con_.wherey() >= 1 &&
              con_.wherey() <= con_.height(),
          "cursor off the screen");
  }

  sc::VirtualConsole& con_;
  std::vector<int>& events_;
  std::int64_t clock_ms_ = 0;
};

void check_events(const std::vector<int>& got, const std::vector<int>& want) {
  if (got == want) return;
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i])
    ++i;
  const auto show = [](const std::vector<int>& v, std::size_t at) {
    return at < v.size() ? v[at] : -1;
  };
  std::fprintf(stderr, "event %zu of %zu/%zu: checker %#x, reference %#x\n", i, got.size(),
               want.size(), show(got, i), show(want, i));
  sc::fuzz::fail("the checker's reads, colours and pauses differ from the reference's");
}

// Every cell, character and colours, and the cursor, as the reference drew them.
void check_screen(const sc::VirtualConsole& con, ReferenceScreen& ref) {
  check(con.screen().x() == ref.x && con.screen().y() == ref.y,
        "the cursor differs from the reference's");
  const auto colour = [](unsigned char v) {
    return v == sc::Attr::kDefault ? ReferenceScreen::kDefault : std::uint32_t{v};
  };
  for (int y = 1; y <= ref.h; ++y) {
    for (int x = 1; x <= ref.w; ++x) {
      const sc::Cell c = con.cell(x, y);
      const std::uint32_t got =
          ReferenceScreen::pack(c.ch, {colour(c.attr.fg), colour(c.attr.bg), c.attr.blink});
      if (got == ref.at(x, y)) continue;
      std::fprintf(stderr, "cell (%d, %d): checker %#x, reference %#x\n", x, y, got, ref.at(x, y));
      sc::fuzz::fail("a cell differs from the reference's");
    }
  }
}

// The data files, read from memory, and the checker's state, made once: each input gives the
// files its bytes and resets the state.
struct Files {
  sc::fuzz::MemoryStreamFile dict, affixes;
  sc::CheckerState st{.fd = dict.release(), .fs = affixes.release()};
};

// The suggestions as the program offers them interactively: the engine over the dictionary held
// in memory and the affixes of the same files, every word it was asked for kept in order. The
// engine runs for the last of the words the reference turned red, whose row stays: a word costs
// it a few milliseconds here, a hundred times the rest of an input, and the rows before are
// drawn over unread (the engine's answers are held to their rules by the suggestions' target).
struct Suggestions {
  sc::AffixTable table;
  std::optional<sc::DictionaryIndex> index;
  sc::Verdict verdict;
  std::vector<std::string> asked;
  std::size_t last = 0;          // the number of red words the reference saw
  std::vector<sc::Text> answer;  // the engine's, for the last of them

  void load(sc::CheckerState& st, const sc::Rules& rules, std::size_t red_words) {
    check(st.fs.rewind(), "rewind of a memory file");
    table = {};
    table.load(st.fs);
    index = sc::DictionaryIndex::build(st.fd);
    check(index.has_value(), "the index of a memory file was not built");
    verdict = sc::in_memory_verdict(*index, table, rules.analysis);
    asked.clear();
    last = red_words;
    answer.clear();
    st.suggestions = [this](const sc::Text& word) {
      asked.push_back(sc::fuzz::text_of(word));
      if (asked.size() != last) return std::vector<sc::Text>{};
      answer = sc::suggest(word, verdict);
      return answer;
    };
  }
};

// The kept row after the run: the line for the last red word and the engine's answer for it, cut
// where the console cuts it (never in the row's last column), and the engine asked for the red
// words alone; nothing at all when no word went red.
void check_row(const sc::VirtualConsole& con, const Suggestions& engine,
               const std::vector<std::string>& red) {
  check(engine.asked == red, "the engine was asked for other words than the red ones");
  check(con.rows_shown() == static_cast<int>(red.size()),
        "the row was shown another number of times");
  if (red.empty()) {
    check(con.kept_row().empty(), "the row shows a line with no red word");
    return;
  }
  sc::Text word{};
  std::copy(red.back().begin(), red.back().end(), word.begin());
  const std::string line = sc::suggestion_row(word, engine.answer);
  check(
      con.kept_row() == std::string_view(line).substr(0, static_cast<std::size_t>(con.width() - 1)),
      "the row differs from the engine's answer for the last red word");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const bool basic = (flags & 1) != 0;
  const int width = 1 + in.byte() % 80;
  const int height = 1 + in.byte() % 25;
  // A row is kept only below a screen of at least two rows.
  const bool row = (flags & 2) != 0 && height >= 3;
  const int x = in.byte();
  const int y = in.byte();
  const auto count = static_cast<std::int16_t>(in.u16());
  const std::string affixes = in.field(255);
  const std::string dict = in.field(kMaxDict);
  const std::string keys = in.bytes(kMaxKeys);

  // Made once and emptied per input, so that its vectors keep their room.
  static Reference ref;
  ref.events.clear();
  ref.slovo = {};
  ref.basic = basic;
  ref.count = count;
  ref.x = ref.y = ref.error = 0;
  ref.q = 0;
  ref.row = row;
  ref.red.clear();
  ref.screen.start(width, row ? height - 1 : height, x, y);
  // Each key gives at most a read, two colours and a pause; grown once, not per event.
  ref.events.reserve(4 * kMaxKeys + 1);
  ref.load(affixes, dict);
  const int want_status = ref.key_loop(keys);

  static Files files;
  files.dict.serve_file(dict);
  files.affixes.serve_file(affixes);
  sc::CheckerState& st = files.st;
  check(st.fd.rewind() && st.fs.rewind(), "rewind of a memory file");
  st.slovo = {};
  st.x = st.y = 0;
  st.q = 0;
  st.error = 0;
  st.count = count;
  st.s = 0;
  const sc::Rules& rules = basic ? sc::kBasicRules : sc::kFullRules;
  static Suggestions engine;
  if (flags & 2) {
    engine.load(st, rules, ref.red.size());
    check(st.fd.rewind() && st.fs.rewind(), "rewind of a memory file");
  } else {
    st.suggestions = nullptr;
  }

  sc::VirtualConsole con(width, height, flags & 2 ? sc::BottomRow::kept : sc::BottomRow::screen);
  con.place_cursor(x, y);
  con.type(keys);
  static std::vector<int> events;
  events.clear();
  events.reserve(ref.events.size() + 1);
  Watched watched(con, events);
  const int status = sc::key_loop(st, watched, rules);

  check_events(events, ref.events);
  check(status == want_status, "exit status differs from the reference's");
  check(st.slovo == ref.slovo, "slovo differs from the reference's");
  check(st.count == ref.count, "count differs from the reference's");
  static std::vector<int> pauses;
  pauses.clear();
  for (const int e : ref.events) {
    if ((e & ~0xFFFF) == kDelay) pauses.push_back(e & 0xFFFF);
  }
  check(con.delays() == pauses, "the console recorded other pauses");
  std::int64_t paused = 0;
  for (const int ms : pauses)
    paused += ms;
  check(watched.clock_ms() == paused, "the virtual clock differs from the pauses asked for");
  check_screen(con, ref.screen);
  if (flags & 2) check_row(con, engine, ref.red);
  return 0;
}
