#include "console/keys.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "console/cp866.h"
#include "console/dos_keys.h"

namespace sc {
namespace {

using Event = KeyDecoder::Event;

using dos::kEsc;
// A partial sequence whose last byte is this old is decided as it stands: people type slower.
constexpr std::int64_t kWaitMs = 50;
// Escape sequences and strings longer than this are not taken whole; no terminal sends one.
constexpr std::size_t kMaxSequence = 1024;

// The scan code of Alt with the US key that types c, or 0 when the PC has none.
unsigned char alt_scan(unsigned char c) {
  // Rows of the PC keyboard from the first scan code of each.
  constexpr std::string_view kTop = "qwertyuiop[]";
  constexpr std::string_view kMiddle = "asdfghjkl;'`";
  constexpr std::string_view kBottom = "\\zxcvbnm,./";
  constexpr std::string_view kDigits = "1234567890-=";
  if (c == 0x7F || c == dos::kBackspace) return dos::kScanAltBackspace;
  if (c == dos::kEnter) return dos::kScanAltEnter;
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (auto [row, first] : {std::pair{kTop, dos::kScanAltQ},
                            {kMiddle, dos::kScanAltA},
                            {kBottom, dos::kScanAltBackslash},
                            {kDigits, dos::kScanAlt1}}) {
    if (const auto at = row.find(static_cast<char>(c)); at != std::string_view::npos) {
      return static_cast<unsigned char>(first + at);
    }
  }
  return 0;
}

// The scan code of Alt with the key that carries a Russian letter on the ЙЦУКЕН layout, or 0.
unsigned char alt_scan_russian(char32_t code_point) {
  // Each letter sits on the key of the US character below it.
  constexpr std::u32string_view kRussian = U"йцукенгшщзхъфывапролджэячсмитьбюё";
  constexpr std::string_view kUs = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
  if (code_point >= U'А' && code_point <= U'Я') code_point += U'а' - U'А';
  if (code_point == U'Ё') code_point = U'ё';
  const auto at = kRussian.find(code_point);
  return at == std::u32string_view::npos ? 0 : alt_scan(static_cast<unsigned char>(kUs[at]));
}

using Extended = dos::ScanCodes;
using dos::kDelete, dos::kDown, dos::kEnd, dos::kFunction, dos::kHome, dos::kInsert, dos::kLeft,
    dos::kPgDn, dos::kPgUp, dos::kRight, dos::kUp;

// The scan code of key under an xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4), or 0
// for a combination the PC keyboard has no code for.
unsigned char with_modifier(const Extended& key, int modifier) {
  switch (modifier) {
    case 1:
      return key.plain;
    case 2:
      return key.shift;
    case 3:
      return key.alt;
    case 5:
      return key.ctrl;
    default:
      return 0;
  }
}

// The key of a final letter in "ESC [ X", "ESC [ 1 ; m X" or "ESC O X".
const Extended* by_letter(unsigned char last) {
  constexpr std::string_view kLetters = "ABCDHFPQRS";
  constexpr std::array<const Extended*, kLetters.size()> kKeys = {
      &kUp,  &kDown,        &kRight,       &kLeft,        &kHome,
      &kEnd, &kFunction[0], &kFunction[1], &kFunction[2], &kFunction[3]};
  const auto at = kLetters.find(static_cast<char>(last));
  return at == std::string_view::npos ? nullptr : kKeys[at];
}

// The key of n in "ESC [ n ~" or "ESC [ n ; m ~".
const Extended* by_number(int n) {
  constexpr std::array<const Extended*, 25> kKeys = {
      nullptr,       &kHome,        &kInsert,      &kDelete,       &kEnd,
      &kPgUp,        &kPgDn,        &kHome,        &kEnd,          nullptr,
      nullptr,       &kFunction[0], &kFunction[1], &kFunction[2],  &kFunction[3],
      &kFunction[4], nullptr,       &kFunction[5], &kFunction[6],  &kFunction[7],
      &kFunction[8], &kFunction[9], nullptr,       &kFunction[10], &kFunction[11]};
  return n >= 0 && n < static_cast<int>(kKeys.size()) ? kKeys[n] : nullptr;
}

// One step of decoding: the bytes it takes and the events they make.
struct Unit {
  std::size_t length = 0;  // 0: the bytes so far are the start of a longer sequence
  std::array<Event, 3> events{};
  int count = 0;
  // With length 0: an incomplete character, which no pause ends (a slow link delivers its
  // bytes late, and no key begins with a continuation byte).
  bool waits = false;
};

Unit need_more() {
  return {};
}

Unit need_character() {
  Unit unit;
  unit.waits = true;
  return unit;
}

Unit no_key(std::size_t length) {
  return {length, {}, 0};
}

Unit key(std::size_t length, unsigned char byte) {
  Unit unit{length, {}, 1};
  unit.events[0].byte = byte;
  return unit;
}

Unit extended(std::size_t length, unsigned char scan) {
  Unit unit{length, {}, 2};
  unit.events[0].byte = dos::kExtended;
  unit.events[1].byte = scan;
  return unit;
}

Unit position(std::size_t length, int row, int col) {
  Unit unit{length, {}, 1};
  unit.events[0] = {Event::Kind::position, 0, std::max(row, 1), std::max(col, 1)};
  return unit;
}

// Typographic characters that Russian text uses and CP866 lacks, as the keys nearest them.
// The no-break space has a CP866 byte, but typed it means a space between words.
struct Typographic {
  char32_t code_point;
  std::string_view keys;
};
constexpr std::array<Typographic, 13> kTypographic = {{
    {U'«', "\""},
    {U'»', "\""},
    {U'„', "\""},
    {U'“', "\""},
    {U'”', "\""},
    {U'‘', "'"},
    {U'’', "'"},
    {U'—', "-"},
    {U'–', "-"},
    {U'‒', "-"},
    {U'−', "-"},
    {U'…', "..."},
    {U'\u00A0', " "},
}};

// The keys of a character taken from length bytes: its CP866 byte, its nearest keys, or none.
Unit typed(std::size_t length, char32_t code_point) {
  for (const Typographic& t : kTypographic) {
    if (t.code_point != code_point) continue;
    Unit unit{length, {}, static_cast<int>(t.keys.size())};
    for (std::size_t i = 0; i < t.keys.size(); ++i) {
      unit.events[i].byte = static_cast<unsigned char>(t.keys[i]);
    }
    unit.events[0].typed = code_point;
    return unit;
  }
  const int byte = cp866_byte(code_point);
  if (byte < 0) return no_key(length);
  Unit unit = key(length, static_cast<unsigned char>(byte));
  unit.events[0].typed = code_point;
  return unit;
}

// The character at the start of b, whose first byte is 0x80 or above: one byte through a
// single-byte set's table, else UTF-8.
Utf8Char character(std::span<const unsigned char> b, bool at_end, const UpperHalf* upper) {
  if (upper == nullptr) return decode_utf8(b, at_end);
  const char32_t code_point = (*upper)[b[0] - 0x80];
  return {1, code_point, code_point != 0};
}

// The key a prefix "ESC c" is by itself: what a partial or broken sequence is taken for, so
// that the bytes after it are read afresh.
Unit alt_prefix(unsigned char c) {
  return extended(2, alt_scan(c));
}

// A whole "ESC [ params last", last being its final byte.
Unit csi_sequence(std::span<const unsigned char> params, unsigned char last, std::size_t length,
                  bool expect_position) {
  // Up to two decimal fields separated by ';', each present.
  std::array<int, 2> field{};
  int fields = 0;
  if (!params.empty()) {
    fields = 1;
    bool empty = true;
    for (const unsigned char c : params) {
      if (c == ';' && !empty && fields < 2) {
        ++fields;
        empty = true;
      } else if (c >= '0' && c <= '9') {
        int& value = field[fields - 1];
        if (value < 100000) value = value * 10 + (c - '0');
        empty = false;
      } else {
        return no_key(length);
      }
    }
    if (empty) return no_key(length);
  }

  if (last == 'R' && fields == 2 && expect_position) return position(length, field[0], field[1]);
  const Extended* key = nullptr;
  int modifier = 1;
  if (last == '~' && fields >= 1) {
    key = by_number(field[0]);
    if (fields == 2) modifier = field[1];
  } else if (last == 'Z' && fields == 0) {
    return extended(length, dos::kScanShiftTab);
  } else if (fields == 0 && last != 'P' && last != 'Q' && last != 'R' && last != 'S') {
    key = by_letter(last);
  } else if (fields == 2 && field[0] == 1) {
    key = by_letter(last);
    modifier = field[1];
  }
  const unsigned char scan = key ? with_modifier(*key, modifier) : 0;
  return scan ? extended(length, scan) : no_key(length);
}

// b starts with "ESC [".
Unit csi(std::span<const unsigned char> b, bool at_end, bool expect_position) {
  if (b.size() == 2) return at_end ? alt_prefix('[') : need_more();
  if (b[2] == '[') {  // the Linux console's F1-F5
    if (b.size() == 3) return at_end ? alt_prefix('[') : need_more();
    const unsigned char c = b[3];
    if (c >= 'A' && c <= 'E') return extended(4, kFunction[c - 'A'].plain);
    return c >= 0x20 && c <= 0x7E ? no_key(4) : alt_prefix('[');
  }
  // Parameter and intermediate bytes 0x20-0x3F up to a final byte 0x40-0x7E.
  for (std::size_t i = 2;; ++i) {
    if (i == kMaxSequence) return alt_prefix('[');
    if (i == b.size()) return at_end ? alt_prefix('[') : need_more();
    if (b[i] < 0x20 || b[i] > 0x7E) return alt_prefix('[');
    if (b[i] >= 0x40) return csi_sequence(b.subspan(2, i - 2), b[i], i + 1, expect_position);
  }
}

// b starts with "ESC O": one final byte, after parameters as some terminals send them.
Unit ss3(std::span<const unsigned char> b, bool at_end) {
  for (std::size_t i = 2;; ++i) {
    if (i == kMaxSequence) return alt_prefix('O');
    if (i == b.size()) return at_end ? alt_prefix('O') : need_more();
    if (b[i] >= 0x30 && b[i] <= 0x3F) continue;
    if (b[i] < 0x40 || b[i] > 0x7E) return alt_prefix('O');
    const Extended* key = i == 2 ? by_letter(b[i]) : nullptr;
    return key ? extended(i + 1, key->plain) : no_key(i + 1);
  }
}

// b starts with "ESC ]" or "ESC P": a string up to BEL or "ESC \".
Unit control_string(std::span<const unsigned char> b, bool at_end) {
  for (std::size_t i = 2;; ++i) {
    if (i == kMaxSequence) return alt_prefix(b[1]);
    if (i == b.size()) return at_end ? alt_prefix(b[1]) : need_more();
    const unsigned char c = b[i];
    if (c == 7) return no_key(i + 1);
    if (c == kEsc) {
      if (i + 1 == b.size()) return at_end ? alt_prefix(b[1]) : need_more();
      return b[i + 1] == '\\' ? no_key(i + 2) : alt_prefix(b[1]);
    }
    if (c < 0x20 && (c < 8 || c > 13)) return alt_prefix(b[1]);
  }
}

// b starts with ESC.
Unit escape(std::span<const unsigned char> b, bool at_end, bool expect_position,
            const UpperHalf* upper) {
  if (b.size() == 1) return at_end ? key(1, kEsc) : need_more();
  const unsigned char c = b[1];
  switch (c) {
    case '[':
      return csi(b, at_end, expect_position);
    case 'O':
      return ss3(b, at_end);
    case ']':
    case 'P':
      return control_string(b, at_end);
    case kEsc:
      return key(1, kEsc);
    default:
      break;
  }
  if (c < 0x80) {
    const unsigned char scan = alt_scan(c);
    return scan ? extended(2, scan) : no_key(2);
  }
  const Utf8Char u = character(b.subspan(1), at_end, upper);
  if (u.length == 0) return need_character();
  const unsigned char scan = u.valid ? alt_scan_russian(u.code_point) : 0;
  return scan ? extended(1 + u.length, scan) : no_key(1 + u.length);
}

// The first unit of b (not empty); at_end: no byte will follow b.
Unit decode(std::span<const unsigned char> b, bool at_end, bool expect_position,
            const UpperHalf* upper) {
  const unsigned char c = b[0];
  if (c == kEsc) return escape(b, at_end, expect_position, upper);
  if (c == 0) return extended(1, dos::kScanNul);
  if (c == 0x7F) return key(1, dos::kBackspace);
  if (c < 0x20) return key(1, c);
  if (c < 0x80) return typed(1, c);
  const Utf8Char u = character(b, at_end, upper);
  if (u.length == 0) return need_character();
  return u.valid ? typed(u.length, u.code_point) : no_key(u.length);
}

}  // namespace

void KeyDecoder::feed(std::span<const unsigned char> bytes, std::int64_t now_ms) {
  if (bytes.empty()) return;
  // Bytes after a pause do not continue an escape sequence before it.
  if (timed_out(now_ms)) {
    while (decide(Partial::after_pause)) {
    }
  }
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start_));
  start_ = 0;
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  last_ms_ = now_ms;
}

std::optional<KeyDecoder::Event> KeyDecoder::next(std::int64_t now_ms) {
  while (taken_ == events_.size()) {
    if (!decide(Partial::wait) && !(timed_out(now_ms) && decide(Partial::after_pause))) {
      return std::nullopt;
    }
  }
  const Event event = events_[taken_++];
  if (taken_ == events_.size()) {
    events_.clear();
    taken_ = 0;
  }
  return event;
}

int KeyDecoder::timeout_ms(std::int64_t now_ms) const {
  if (taken_ < events_.size()) return 0;
  if (start_ == bytes_.size()) return -1;
  const auto rest = std::span(bytes_).subspan(start_);
  const Unit unit = decode(rest, false, expect_position_, upper());
  if (unit.length != 0) return 0;
  if (unit.waits) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(last_ms_ + kWaitMs - now_ms, 0, kWaitMs));
}

void KeyDecoder::finish() {
  while (decide(Partial::at_end)) {
  }
}

void KeyDecoder::expect_position(bool on) {
  expect_position_ = on;
}

void KeyDecoder::use_single_byte(const UpperHalf& upper) {
  upper_ = upper;
}

bool KeyDecoder::decide(Partial partial) {
  if (start_ == bytes_.size()) return false;
  const auto rest = std::span(bytes_).subspan(start_);
  Unit unit = decode(rest, false, expect_position_, upper());
  if (unit.length == 0) {
    if (partial == Partial::wait || (partial == Partial::after_pause && unit.waits)) return false;
    unit = decode(rest, true, expect_position_, upper());
  }
  start_ += unit.length;
  for (int i = 0; i < unit.count; ++i)
    events_.push_back(unit.events[static_cast<std::size_t>(i)]);
  return true;
}

bool KeyDecoder::timed_out(std::int64_t now_ms) const {
  return start_ < bytes_.size() && now_ms - last_ms_ >= kWaitMs;
}

}  // namespace sc
