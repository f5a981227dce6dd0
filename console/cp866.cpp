/*
 * Converts between CP866 bytes, code points and UTF-8. Two constant tables hold the glyphs of the
 * control bytes and of the upper half; cp866_glyph indexes them, while cp866_byte goes backwards
 * through the upper half alone. The whole-text functions chain these with decode_utf8 and
 * append_utf8, and treat bytes below 0x80 as text rather than as symbols. There is no shared
 * mutable state, so calls may come in any order.
 */
#include "console/cp866.h"

#include <array>

namespace sc {
namespace {

// The glyphs the PC's character generator draws for the control bytes 0x00-0x1F.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// CP866 0x80-0xFF.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    // 0x80-0x9F: А-Я
    U'А',
    U'Б',
    U'В',
    U'Г',
    U'Д',
    U'Е',
    U'Ж',
    U'З',
    U'И',
    U'Й',
    U'К',
    U'Л',
    U'М',
    U'Н',
    U'О',
    U'П',
    U'Р',
    U'С',
    U'Т',
    U'У',
    U'Ф',
    U'Х',
    U'Ц',
    U'Ч',
    U'Ш',
    U'Щ',
    U'Ъ',
    U'Ы',
    U'Ь',
    U'Э',
    U'Ю',
    U'Я',
    // 0xA0-0xAF: а-п
    U'а',
    U'б',
    U'в',
    U'г',
    U'д',
    U'е',
    U'ж',
    U'з',
    U'и',
    U'й',
    U'к',
    U'л',
    U'м',
    U'н',
    U'о',
    U'п',
    // 0xB0-0xDF: shades and box drawing
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 0xE0-0xEF: р-я
    U'р',
    U'с',
    U'т',
    U'у',
    U'ф',
    U'х',
    U'ц',
    U'ч',
    U'ш',
    U'щ',
    U'ъ',
    U'ы',
    U'ь',
    U'э',
    U'ю',
    U'я',
    // 0xF0-0xFF
    U'Ё',
    U'ё',
    U'Є',
    U'є',
    U'Ї',
    U'ї',
    U'Ў',
    U'ў',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'№',
    U'¤',
    U'■',
    U'\u00A0',
};

constexpr char32_t kHouse = U'\u2302';  // 0x7F

}  // namespace

// Reads b[0] unchecked, so b must not be empty. A length of 0 is returned only when at_end is
// false, and asks the caller to come back with more bytes.
Utf8Char decode_utf8(std::span<const unsigned char> b, bool at_end) {
  const unsigned char lead = b[0];
  if (lead < 0x80) return {1, lead, true};
  std::size_t n = 0;
  char32_t code_point = 0;
  // The range of the first continuation byte rules out overlong forms, surrogates and code
  // points past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 could begin only overlong forms, and 0x80-0xBF are continuation bytes, so they
  // fall through to the one-byte invalid part, as do 0xF5 and above.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, 0, false};
  }
  for (std::size_t i = 1; i < n; ++i) {
    // With E2 82 alone, the result is length 0 while more may come, or an invalid part of length 2
    // at the end.
    if (i == b.size()) return at_end ? Utf8Char{i, 0, false} : Utf8Char{};
    // The byte that does not fit is left out of the length, so it is read afresh: E2 41 gives an
    // invalid part of 1, then 'A'.
    if (b[i] < low || b[i] > high) return {i, 0, false};
    // Each continuation byte adds six bits: D0 90 gives 0x10, then 0x10 << 6 | 0x10 = 0x410.
    code_point = code_point << 6 | (b[i] & 0x3F);
    // Only the first continuation byte has a narrowed range; later ones may be anything in
    // 0x80-0xBF.
    low = 0x80;
    high = 0xBF;
  }
  return {n, code_point, true};
}

char32_t cp866_glyph(unsigned char byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte == 0x7F) return kHouse;
  if (byte < 0x80) return byte;
  return kHighGlyphs[byte - 0x80];
}

int cp866_byte(char32_t code_point) {
  if (code_point >= 0x20 && code_point <= 0x7E) return static_cast<int>(code_point);
  // Controls and 0x7F have no byte here. The DOS symbols such as U+263A also end in -1, because
  // the low table is not searched, so this does not undo cp866_glyph for those bytes.
  if (code_point < 0x80) return -1;
  // Most text is Cyrillic: А to п, then р to я, stand in two runs.
  if (code_point >= 0x410 && code_point < 0x440) return static_cast<int>(0x80 + code_point - 0x410);
  if (code_point >= 0x440 && code_point < 0x450) return static_cast<int>(0xE0 + code_point - 0x440);
  // What is left is box drawing, signs and letters outside the two runs, such as U+0401, found at
  // index 112 and returned as 0xF0.
  for (std::size_t i = 0; i < kHighGlyphs.size(); ++i) {
    if (kHighGlyphs[i] == code_point) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// The limits are where the value outgrows 7, 11 and 16 bits. U+0410 takes two bytes: 0xC0 | 0x10 =
// D0, then 0x80 | 0x10 = 90.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp866_from_utf8(std::string_view utf8) {
  std::string out;
  const std::span bytes(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
  for (std::size_t at = 0; at < bytes.size();) {
    // Passing true for at_end keeps the length at 1 or more, so the loop moves on even at a
    // truncated character.
    const Utf8Char c = decode_utf8(bytes.subspan(at), true);
    at += c.length;
    if (!c.valid) continue;
    // Taken apart from cp866_byte, which returns -1 for controls and would lose line ends and
    // tabs.
    if (c.code_point < 0x80) {
      out += static_cast<char>(c.code_point);
    } else if (const int b = cp866_byte(c.code_point); b >= 0) {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string utf8_from_cp866(std::string_view cp866) {
  std::string out;
  for (const char c : cp866) {
    const auto b = static_cast<unsigned char>(c);
    // Through cp866_glyph a line feed would turn into the symbol U+25D9, so low bytes go round it.
    append_utf8(out, b < 0x80 ? char32_t{b} : cp866_glyph(b));
  }
  return out;
}

}  // namespace sc
