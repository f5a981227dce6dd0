// The whole checker: arbitrary keys through the real key loop and velmo on the virtual console,
// with arbitrary "dict.dat" and "spec.dat" (read as regular files served from memory), under the
// rules of either program (the input picks one). Pauses are taken on a virtual clock. Checked
// against a reference written here from the rules alone (its own key loop, word check, root
// extraction and comparison, none of them the checker's): the cursor stays on the screen after
// every operation; the same keys are read, and between them the same colours are set and the same
// pauses asked for, so that every word looked up got the reference's verdict and every pause its
// length; at the end the exit status, slovo and count are the reference's.
//
// Input: a byte of flags (bit 0: the basic rules), screen width and height, the cursor's start
// column and row, count's start value (two bytes, little-endian: count is 16 bits and wraps), the
// field of "spec.dat" (up to 255 bytes), the field of "dict.dat" (up to 256 bytes), then up to 64
// keys (CP866 bytes as getche returns them). Every word looked up reloads "spec.dat" and reads
// "dict.dat", so the limits keep a run to a few dozen look-ups; the look-up and root extraction
// targets take longer files.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basic/basic_rules.h"
#include "checker/checker.h"
#include "checker/rules.h"
#include "console/virtual_console.h"
#include "tests/fuzz/memory_stream.h"
#include "tests/fuzz/support.h"

namespace {

using sc::fuzz::check;
using Bytes = std::array<unsigned char, 30>;

constexpr std::size_t kMaxDict = 256;
constexpr std::size_t kMaxKeys = 64;

// What the console was asked to do, in order, as far as the verdicts and pauses show in it.
enum Event : int {
  kKey = 1 << 16,     // | the key byte
  kColour = 2 << 16,  // | the colour
  kDelay = 3 << 16,   // | the milliseconds
  kError = 4 << 16,   // a system-error report
};

// The reference: the key loop, the word check and root extraction, straight from the rules.
struct Reference {
  bool basic = false;
  // The affix table: tokens of "spec.dat" up to the first beginning with "*", at most 80, cut to
  // 9 bytes; a longer one is known by its first byte but matches nothing.
  std::vector<Bytes> rows;
  std::vector<bool> overlong;
  // The dictionary's tokens up to the first beginning with a zero byte; those longer than 29
  // bytes match nothing and are left out.
  std::vector<Bytes> tokens;

  std::vector<int> events;
  Bytes slovo{};
  std::int16_t count = 0;

  static Bytes text(std::string_view s, std::size_t max) {
    Bytes b{};
    std::memcpy(b.data(), s.data(), std::min(s.size(), max));
    return b;
  }

  void load(const std::string& affixes, const std::string& dict) {
    static sc::fuzz::ReferenceTokens reference;
    for (const std::string_view t : reference.of(affixes)) {
      if (rows.size() == 80) break;
      rows.push_back(text(t, 9));
      overlong.push_back(t.size() > 9);
      if (t[0] == '*') break;
    }
    for (const std::string_view t : reference.of(dict)) {
      if (t[0] == 0) break;
      if (t.size() <= 29) tokens.push_back(text(t, 29));
    }
  }

  unsigned char fold(unsigned char c) const { return basic ? c : sc::fuzz::reference_fold(c); }

  bool ident(const Bytes& word, const Bytes& dword) const {
    for (std::size_t i = 0; i < 30; ++i) {
      const bool word_ends = word[i] == 0 || word[i] == 10;
      if (word_ends && (dword[i] == 0 || dword[i] == 10)) return true;
      if (fold(word[i]) != dword[i]) return false;
    }
    return true;
  }

  // Rows from the first beginning with from up to, not including, the first beginning with to;
  // a missing marker stands after the last row.
  std::int16_t first_with(unsigned char c) const {
    for (std::size_t n = 0; n < rows.size(); ++n) {
      if (rows[n][0] == c) return static_cast<std::int16_t>(n);
    }
    return static_cast<std::int16_t>(rows.size());
  }
  bool matches(std::int16_t first, std::int16_t last, const Bytes& pr) const {
    for (std::int16_t n = first; n < last; ++n) {
      const auto k = static_cast<std::size_t>(n);
      if (!overlong[k] && ident(pr, rows[k])) return true;
    }
    return false;
  }

  // The root of word (its letters, a line feed at l, zeros), in place.
  void rasbor(Bytes& word, std::int16_t l) const {
    const std::int16_t none = basic ? 0 : -1;
    const std::int16_t p1 = first_with('1'), p2 = first_with('2'), p3 = first_with('*');
    auto w = [&word](std::int16_t i) { return word[static_cast<std::size_t>(i)]; };
    Bytes pr{};
    std::int16_t prist = 0, begin = -1, end = 29, r = -1, okon = 0, ok = 0, suf = 0, sufics = 0;
    do {
      pr = {};
      std::int16_t ii = 0;
      prist = -1;
      for (std::int16_t i = static_cast<std::int16_t>(begin + 1); w(i) != 10; ++i) {
        pr[static_cast<std::size_t>(ii++)] = w(i);
        if (matches(0, p1, pr)) prist = r = i;
      }
      begin = prist;
    } while (prist != -1);
    prist = r;

    bool first = true;
    do {
      ok = 0;
      pr = {};
      if (first) okon = static_cast<std::int16_t>(l - 1);
      first = false;
      for (std::int16_t i = okon; i >= prist + 1; --i) {
        std::size_t ii = 0;
        for (std::int16_t j = i; j < end && w(j) != 10; ++j)
          pr[ii++] = w(j);
        if (matches(p2, p3, pr)) okon = ok = i;
      }
      end = okon;
      --okon;
    } while (ok != 0);

    if (end == 0) end = l;

    suf = end;
    do {
      sufics = none;
      pr = {};
      for (std::int16_t i = suf; i > prist; --i) {
        std::size_t ii = 0;
        for (std::int16_t j = i; j <= end; ++j)
          pr[ii++] = w(j);
        if (matches(p1, p2, pr)) suf = sufics = i;
      }
      if (sufics != none) {
        end = static_cast<std::int16_t>(sufics - 1);
        suf = static_cast<std::int16_t>(sufics - 1);
      }
    } while (sufics > none);

    if (basic && prist == 0) prist = -1;
    for (std::int16_t k = 0; k < 30; ++k) {
      const auto kk = static_cast<std::int16_t>(prist + 1 + k);
      word[static_cast<std::size_t>(k)] = kk <= end ? w(kk) : 0;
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
        rasbor(word, n);
        bool found = false;
        for (const Bytes& dword : tokens) {
          if (ident(word, dword) || ident(slovo, dword)) {
            found = true;
            break;
          }
        }
        if (!found) {
          events.push_back(kColour | 4);
          events.push_back(kColour | 7);
          count = 3;
        } else {
          if (count == 1) events.push_back(kDelay | (basic ? 10000 : 5000));
          count = static_cast<std::int16_t>(count - 1);
        }
        return;
      }
      word[static_cast<std::size_t>(n++)] = slovo[j];
      if (slovo[j] == 10 || slovo[j] == 0) return;
    }
  }

  bool delimiter(unsigned char c) const {
    if (basic) return c == ' ' || c == 10;
    return c != 0 &&
           std::string_view(" .,!?`:;*()-").find(static_cast<char>(c)) != std::string_view::npos;
  }

  // The exit status.
  int key_loop(std::string_view keys) {
    if (!basic) events.push_back(kColour | 7);
    std::size_t next = 0;
    for (;;) {
      std::int16_t s = 0;
      while (s < 30) {
        if (next == keys.size()) return 0;
        const auto c = static_cast<unsigned char>(keys[next++]);
        events.push_back(kKey | c);
        slovo[static_cast<std::size_t>(s)] = c;
        if (!basic && s == 0 && c == 10) continue;
        if (c == 8) {
          if (s > 0) --s;
          continue;
        }
        if (c == 3) return 3;
        const unsigned char q = !basic && c == 13 ? ' ' : c;
        if (delimiter(q)) {
          if (!basic) slovo[static_cast<std::size_t>(s)] = ' ';
          velmo();
          slovo = {};
          if (!basic) events.push_back(kDelay | 500);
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

// The data files, read from memory, and the checker's state, made once: each input gives the
// files its bytes and resets the state.
struct Files {
  sc::fuzz::MemoryStreamFile dict, affixes;
  sc::CheckerState st{.fd = dict.release(), .fs = affixes.release()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const bool basic = (in.byte() & 1) != 0;
  const int width = 1 + in.byte() % 80;
  const int height = 1 + in.byte() % 25;
  const int x = in.byte();
  const int y = in.byte();
  const auto count = static_cast<std::int16_t>(in.u16());
  const std::string affixes = in.field(255);
  const std::string dict = in.field(kMaxDict);
  const std::string keys = in.bytes(kMaxKeys);

  // Made once and emptied per input, so that its vectors keep their room.
  static Reference ref;
  ref.rows.clear();
  ref.overlong.clear();
  ref.tokens.clear();
  ref.events.clear();
  ref.slovo = {};
  ref.basic = basic;
  ref.count = count;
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

  sc::VirtualConsole con(width, height);
  con.place_cursor(x, y);
  con.type(keys);
  static std::vector<int> events;
  events.clear();
  events.reserve(ref.events.size() + 1);
  Watched watched(con, events);
  const sc::Rules& rules = basic ? sc::kBasicRules : sc::kFullRules;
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
  return 0;
}
