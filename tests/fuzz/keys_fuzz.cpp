// The key decoder over arbitrary terminal input, read in pieces of random lengths with now and
// then a pause of 50 ms or more between two reads, against a reference decoder written here from
// the table of what terminals send (the single keys, UTF-8, the typographic characters, the
// extended keys' sequences, the rules for a partial sequence) that shares no code with console/:
// the decoder must hand out the reference's keys and position replies, in order. Besides, every
// zero key is followed by its scan code, position replies come only while one is expected, and
// no time-out is out of range.
//
// Input: a byte of flags (bit 0: a position reply is expected), a byte seeding the split, then
// the terminal's bytes.

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "tests/fuzz/support.h"

namespace {

using Event = sc::KeyDecoder::Event;
using sc::fuzz::check;

constexpr unsigned char kEsc = 0x1B;
// An escape sequence or control string is taken whole only when it ends within this many bytes.
constexpr std::size_t kLongest = 1024;

// ---- The reference decoder

// One step of the reference: the bytes it takes (0: the bytes so far begin a longer sequence)
// and the keys they give, or a position reply.
struct Step {
  std::size_t length = 0;
  std::string keys;
  bool position = false;
  int row = 0, col = 0;
};

Step more() {
  return {};
}
Step keys(std::size_t length, std::string k = {}) {
  return {length, std::move(k)};
}
Step scan(std::size_t length, unsigned char code) {
  return {length, std::string{'\0', static_cast<char>(code)}};
}

// The keys of a character typed: the nearest keys of a typographic one, its CP866 byte, or none.
std::string typed(char32_t cp) {
  switch (cp) {
    case U'«':
    case U'»':
    case U'„':
    case U'“':
    case U'”':
      return "\"";
    case U'‘':
    case U'’':
      return "'";
    case U'—':
    case U'–':
    case U'‒':
    case U'−':
      return "-";
    case U'…':
      return "...";
    case U'\u00A0':
      return " ";
    default:
      break;
  }
  if (cp >= 0x20 && cp <= 0x7E) return std::string(1, static_cast<char>(cp));
  const auto& upper = sc::fuzz::cp866_upper_half();
  const auto at = std::find(upper.begin(), upper.end(), cp);
  if (at == upper.end()) return {};
  return std::string(1, static_cast<char>(0x80 + (at - upper.begin())));
}

// The PC's scan code of Alt with the key of the US layout that types c (either case), 0 for none.
unsigned char alt_code(unsigned char c) {
  if (c == 8 || c == 0x7F) return 14;  // Alt-Backspace
  if (c == 13) return 28;              // Alt-Enter
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 'a' - 'A');
  static constexpr std::array<std::pair<std::string_view, int>, 7> kRows = {{
      {"qwertyuiop", 16},
      {"asdfghjkl", 30},
      {"zxcvbnm", 44},
      {"1234567890", 120},
      {"-=", 130},
      {"[]", 26},
      {";'`", 39},
  }};
  for (const auto& [keys, first] : kRows) {
    const auto at = keys.find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<unsigned char>(first + at);
  }
  switch (c) {
    case '\\':
      return 43;
    case ',':
      return 51;
    case '.':
      return 52;
    case '/':
      return 53;
    default:
      return 0;
  }
}

// Alt with a Russian letter: the key that carries it on the ЙЦУКЕН layout.
unsigned char alt_russian(char32_t cp) {
  static constexpr std::u32string_view kLetters = U"йцукенгшщзхъфывапролджэячсмитьбюё";
  static constexpr std::string_view kKeys = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
  if (cp >= U'А' && cp <= U'Я') cp = cp - U'А' + U'а';
  if (cp == U'Ё') cp = U'ё';
  const auto at = kLetters.find(cp);
  return at == std::u32string_view::npos ? 0 : alt_code(static_cast<unsigned char>(kKeys[at]));
}

// The listed sequences after ESC, in the form "[" n ";" m final (numbers as decimal, without
// leading zeros), "[" final, "O" final or "[[" final, with the scan code each gives.
class Sequences {
 public:
  Sequences() {
    // An extended key: its scan code alone, with Shift, with Ctrl, with Alt.
    struct Codes {
      int plain, shift, ctrl, alt;
    };
    // With the xterm modifier parameters the PC has codes for: none, Shift, Alt, Ctrl.
    const auto modified = [this](const std::string& before, char final, Codes c) {
      add(before + ";1" + final, c.plain);
      add(before + ";2" + final, c.shift);
      add(before + ";3" + final, c.alt);
      add(before + ";5" + final, c.ctrl);
    };
    // Editing keys: Shift gives the key alone.
    const auto editing = [](int plain, int ctrl, int alt) {
      return Codes{plain, plain, ctrl, alt};
    };
    const Codes home = editing(71, 119, 151), end = editing(79, 117, 159);
    const std::array<std::pair<char, Codes>, 6> letters = {{
        {'A', editing(72, 141, 152)},  // Up
        {'B', editing(80, 145, 160)},  // Down
        {'C', editing(77, 116, 157)},  // Right
        {'D', editing(75, 115, 155)},  // Left
        {'H', home},
        {'F', end},
    }};
    for (const auto& [c, codes] : letters) {
      add(std::string("[") + c, codes.plain);
      add(std::string("O") + c, codes.plain);
      modified("[1", c, codes);
    }
    const std::array<std::pair<int, Codes>, 8> numbers = {{
        {1, home},
        {7, home},
        {4, end},
        {8, end},
        {5, editing(73, 132, 153)},  // PgUp
        {6, editing(81, 118, 161)},  // PgDn
        {2, editing(82, 146, 162)},  // Insert
        {3, editing(83, 147, 163)},  // Delete
    }};
    for (const auto& [n, codes] : numbers) {
      add("[" + std::to_string(n) + "~", codes.plain);
      modified("[" + std::to_string(n), '~', codes);
    }
    // F1-F12.
    const std::array<int, 12> numbered = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int f = 0; f < 12; ++f) {
      const Codes codes = f < 10 ? Codes{59 + f, 84 + f, 94 + f, 104 + f}
                                 : Codes{123 + f, 125 + f, 127 + f, 129 + f};
      const std::string n = "[" + std::to_string(numbered[static_cast<std::size_t>(f)]);
      add(n + "~", codes.plain);
      modified(n, '~', codes);
      if (f < 4) {
        const char final = static_cast<char>('P' + f);
        add(std::string("O") + final, codes.plain);
        modified("[1", final, codes);
      }
      if (f < 5) add(std::string("[[") + static_cast<char>('A' + f), codes.plain);  // Linux console
    }
    add("[Z", 15);  // Shift-Tab
    std::sort(table_.begin(), table_.end());
  }

  // The scan code of a sequence, 0 when it is not listed.
  int find(const std::string& s) const {
    const auto at = std::lower_bound(table_.begin(), table_.end(), std::pair{s, 0});
    return at != table_.end() && at->first == s ? at->second : 0;
  }

 private:
  void add(std::string s, int code) { table_.emplace_back(std::move(s), code); }
  std::vector<std::pair<std::string, int>> table_;
};

int listed(const std::string& form) {
  static const Sequences sequences;
  return sequences.find(form);
}

// "ESC [ params final": a listed key, a position reply, or no key.
Step csi_whole(std::span<const unsigned char> params, unsigned char final, std::size_t length,
               bool position) {
  // Up to two decimal numbers, each present, separated by ";"; a number stops growing once it
  // passes 99,999.
  std::array<int, 2> n{};
  int fields = params.empty() ? 0 : 1;
  bool digits = false;
  for (const unsigned char c : params) {
    if (c >= '0' && c <= '9') {
      int& v = n[static_cast<std::size_t>(fields - 1)];
      if (v < 100000) v = v * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits && fields == 1) {
      fields = 2;
      digits = false;
    } else {
      return keys(length);
    }
  }
  if (fields > 0 && !digits) return keys(length);
  if (position && final == 'R' && fields == 2) {
    return {length, {}, true, std::max(n[0], 1), std::max(n[1], 1)};
  }
  std::string form = "[";
  for (int i = 0; i < fields; ++i)
    form += (i ? ";" : "") + std::to_string(n[static_cast<std::size_t>(i)]);
  form += static_cast<char>(final);
  const int code = listed(form);
  return code ? scan(length, static_cast<unsigned char>(code)) : keys(length);
}

// ESC and a byte that opens a sequence, cut short or broken: Alt with that byte, and what follows
// read afresh.
Step alt_opening(unsigned char c) {
  return scan(2, alt_code(c));
}

// b: "ESC [" and what follows.
Step csi(std::span<const unsigned char> b, bool at_end, bool position) {
  if (b.size() > 2 && b[2] == '[') {  // the Linux console's F1-F5
    if (b.size() == 3) return at_end ? alt_opening('[') : more();
    const unsigned char c = b[3];
    if (c < 0x20 || c > 0x7E) return alt_opening('[');
    const int code = listed(std::string("[[") + static_cast<char>(c));
    return code ? scan(4, static_cast<unsigned char>(code)) : keys(4);
  }
  for (std::size_t i = 2; i < kLongest; ++i) {
    if (i == b.size()) return at_end ? alt_opening('[') : more();
    if (b[i] < 0x20 || b[i] > 0x7E) return alt_opening('[');
    if (b[i] >= 0x40) return csi_whole(b.subspan(2, i - 2), b[i], i + 1, position);
  }
  return alt_opening('[');
}

// b: "ESC O" and what follows: digits and the like, then a final byte.
Step ss3(std::span<const unsigned char> b, bool at_end) {
  for (std::size_t i = 2; i < kLongest; ++i) {
    if (i == b.size()) return at_end ? alt_opening('O') : more();
    if (b[i] >= 0x30 && b[i] <= 0x3F) continue;
    if (b[i] < 0x40 || b[i] > 0x7E) return alt_opening('O');
    const int code = i == 2 ? listed(std::string("O") + static_cast<char>(b[i])) : 0;
    return code ? scan(i + 1, static_cast<unsigned char>(code)) : keys(i + 1);
  }
  return alt_opening('O');
}

// b: "ESC ]" or "ESC P" and a string up to BEL or "ESC \", of text and the format controls 8-13.
Step control_string(std::span<const unsigned char> b, bool at_end) {
  for (std::size_t i = 2; i < kLongest; ++i) {
    if (i == b.size()) return at_end ? alt_opening(b[1]) : more();
    const unsigned char c = b[i];
    if (c == 7) return keys(i + 1);
    if (c == kEsc) {
      if (i + 1 == b.size()) return at_end ? alt_opening(b[1]) : more();
      return b[i + 1] == '\\' ? keys(i + 2) : alt_opening(b[1]);
    }
    if (c < 8 || (c > 13 && c < 0x20)) return alt_opening(b[1]);
  }
  return alt_opening(b[1]);
}

// The first step of b (not empty); at_end: no byte follows b, or not in time.
Step step(std::span<const unsigned char> b, bool at_end, bool position) {
  const unsigned char c = b[0];
  if (c == 0) return scan(1, 3);  // Ctrl-@, Ctrl-2, Ctrl-Space
  if (c == 0x7F) return keys(1, "\b");
  if (c >= 0x80) {
    const sc::fuzz::Utf8 u = sc::fuzz::utf8(b, at_end);
    if (u.length == 0) return more();
    return keys(u.length, u.valid ? typed(u.code_point) : "");
  }
  if (c != kEsc) return keys(1, std::string(1, static_cast<char>(c)));
  if (b.size() == 1) return at_end ? keys(1, "\x1b") : more();
  const unsigned char d = b[1];
  if (d == '[') return csi(b, at_end, position);
  if (d == 'O') return ss3(b, at_end);
  if (d == ']' || d == 'P') return control_string(b, at_end);
  if (d == kEsc) return keys(1, "\x1b");
  if (d < 0x80) {
    const unsigned char code = alt_code(d);
    return code ? scan(2, code) : keys(2);
  }
  const sc::fuzz::Utf8 u = sc::fuzz::utf8(b.subspan(1), at_end);
  if (u.length == 0) return more();
  const unsigned char code = u.valid ? alt_russian(u.code_point) : 0;
  return code ? scan(1 + u.length, code) : keys(1 + u.length);
}

// The events of bytes with a pause before each index in pauses (ascending).
void reference(std::string_view text, const std::vector<std::size_t>& pauses, bool position,
               std::vector<Event>& out) {
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()),
                                             text.size());
  std::size_t at = 0;
  auto pause = pauses.begin();
  while (at < bytes.size()) {
    while (pause != pauses.end() && *pause <= at)
      ++pause;
    // What has come before the next pause; a partial sequence there is decided as it stands,
    // but a partial character may wait for the bytes after the pause.
    auto until = pause;
    Step s;
    for (;;) {
      const std::size_t end = until == pauses.end() ? bytes.size() : *until;
      const std::span<const unsigned char> b = bytes.subspan(at, end - at);
      s = step(b, end == bytes.size(), position);
      if (s.length != 0) break;
      // A character split by a pause waits for its bytes however late they come, after an
      // ESC too (Alt with a Cyrillic letter); only a byte that cannot continue it, or the end of
      // input, ends it.
      const bool character =
          bytes[at] >= 0x80 || (bytes[at] == kEsc && end - at >= 2 && bytes[at + 1] >= 0x80);
      if (character) {
        ++until;
        continue;
      }
      s = step(b, true, position);
      break;
    }
    if (s.position) out.push_back({Event::Kind::position, 0, s.row, s.col});
    for (const char k : s.keys)
      out.push_back({Event::Kind::key, static_cast<unsigned char>(k)});
    at += s.length;
  }
}

// ---- The decoder under test

bool same(const std::vector<Event>& a, const std::vector<Event>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].byte != b[i].byte || a[i].row != b[i].row ||
        a[i].col != b[i].col) {
      return false;
    }
  }
  return true;
}

void drain(sc::KeyDecoder& d, std::int64_t now, std::vector<Event>& out) {
  while (const auto e = d.next(now)) {
    out.push_back(*e);
  }
  const int t = d.timeout_ms(now);
  check(t >= -1 && t <= 50, "time-out out of range");
}

// A decoder as made, copied over the one kept across inputs: the copy keeps its buffers' room,
// so that a decoder allocates once per process rather than per input.
const sc::KeyDecoder kFresh;

// A small generator for the split points, so that one input tries many splits.
struct Split {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

void show(const char* who, const std::vector<Event>& events) {
  std::fprintf(stderr, "%s:", who);
  for (const Event& e : events) {
    if (e.kind == Event::Kind::key) {
      std::fprintf(stderr, " %d", e.byte);
    } else {
      std::fprintf(stderr, " [%d;%dR]", e.row, e.col);
    }
  }
  std::fprintf(stderr, "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const bool position = (in.byte() & 1) != 0;
  Split split{in.byte() * 2654435761u + 1};
  const std::string_view bytes = in.rest_view();

  // Reads of random lengths, some after a pause; events taken between reads. One split per input:
  // the fuzzer varies the seed byte to try others. Kept across inputs, so that their storage is
  // allocated once.
  static std::vector<Event> got, want;
  static std::vector<std::size_t> pauses;
  static sc::KeyDecoder d;
  d = kFresh;
  d.expect_position(position);
  got.clear();
  want.clear();
  pauses.clear();
  std::int64_t now = 1000;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(1 + split.next() % 8, bytes.size() - at);
    const std::uint32_t r = split.next();
    if (at > 0 && r % 16 == 0) {
      now += 50 + r % 100;
      pauses.push_back(at);
    } else {
      now += r % 50;
    }
    d.feed({reinterpret_cast<const unsigned char*>(bytes.data()) + at, n}, now);
    drain(d, now, got);
    at += n;
  }
  d.finish();
  drain(d, now, got);
  reference(bytes, pauses, position, want);
  if (!same(got, want)) {
    show("decoder", got);
    show("reference", want);
    sc::fuzz::fail("the decoder's events differ from the reference's");
  }

  for (std::size_t i = 0; i < got.size(); ++i) {
    const Event& e = got[i];
    if (e.kind == Event::Kind::position) {
      check(position, "a position reply while none was expected");
      check(e.row >= 1 && e.col >= 1, "position reply off the screen's origin");
    } else if (e.kind == Event::Kind::key && e.byte == 0) {
      check(i + 1 < got.size() && got[i + 1].kind == Event::Kind::key && got[i + 1].byte != 0,
            "a zero key without its scan code");
      ++i;
    }
  }
  return 0;
}
