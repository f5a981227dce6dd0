#include "console/keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "console/cp866.h"

namespace sc {
namespace {

using Event = KeyDecoder::Event;

const std::string E = "\x1b";
constexpr std::int64_t kStart = 1000;

std::span<const unsigned char> bytes_of(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// A position event in the lists of decoded keys.
int pos(int row, int col) {
  return -(row * 1000 + col);
}

// Takes every event decided at now_ms: key bytes, positions as pos(row, col).
void drain(KeyDecoder& decoder, std::int64_t now_ms, std::vector<int>& out) {
  while (const auto event = decoder.next(now_ms)) {
    out.push_back(event->kind == Event::Kind::position ? pos(event->row, event->col) : event->byte);
  }
}

// Feeds bytes in pieces cut at the given offsets, the pieces step_ms apart, taking what is
// decided after every piece; then ends the input.
std::vector<int> decode(std::string_view bytes, const std::vector<std::size_t>& cuts = {},
                        std::int64_t step_ms = 0, bool expect_position = false) {
  KeyDecoder decoder;
  decoder.expect_position(expect_position);
  std::vector<int> out;
  std::size_t from = 0;
  std::int64_t now = kStart;
  auto piece = [&](std::size_t to) {
    decoder.feed(bytes_of(bytes.substr(from, to - from)), now);
    drain(decoder, now, out);
    from = to;
    now += step_ms;
  };
  for (const std::size_t cut : cuts)
    piece(cut);
  piece(bytes.size());
  decoder.finish();
  drain(decoder, now, out);
  return out;
}

// Fed at once, then decided by the clock instead of by the end of input.
std::vector<int> decode_by_time(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<int> out;
  decoder.feed(bytes_of(bytes), kStart);
  drain(decoder, kStart, out);
  drain(decoder, kStart + 50, out);
  return out;
}

struct Row {
  std::string name;
  std::string bytes;
  std::vector<int> keys;
  // Ends in a sequence that more bytes would continue: decided only by time or end of input.
  bool partial = false;
};

std::string str(int byte) {
  return std::string(1, static_cast<char>(byte));
}

// Every row of the terminal key table, and the forms of each.
std::vector<Row> key_table() {
  std::vector<Row> t;
  auto add = [&](std::string name, std::string bytes, std::vector<int> keys, bool partial = false) {
    t.push_back({std::move(name), std::move(bytes), std::move(keys), partial});
  };

  // Bytes that are keys as they stand.
  for (int c = 0x20; c <= 0x7E; ++c)
    add("ascii " + str(c), str(c), {c});
  for (int c = 1; c <= 31; ++c) {
    if (c != 27) add("control " + std::to_string(c), str(c), {c});
  }
  add("Tab", "\t", {9});
  add("Enter", "\r", {13});
  add("Ctrl-J", "\n", {10});
  add("Ctrl-C", "\x03", {3});
  add("Backspace 127", "\x7f", {8});
  add("Backspace 8", "\b", {8});
  add("NUL", std::string(1, '\0'), {0, 3});

  // CP866's upper half, 0x80-0xFE in order (0xFF, the no-break space, is typed as a space).
  const std::string upper =
      "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■";
  for (std::size_t i = 0, byte = 0x80; i < upper.size(); ++byte) {
    std::size_t n = 1;
    while (i + n < upper.size() && (static_cast<unsigned char>(upper[i + n]) & 0xC0) == 0x80)
      ++n;
    add("cp866 " + std::to_string(byte), upper.substr(i, n), {static_cast<int>(byte)});
    i += n;
  }

  // Typographic characters CP866 lacks, as the keys nearest them.
  for (const char* c : {"«", "»", "„", "“", "”"})
    add(std::string("typographic ") + c, c, {'"'});
  for (const char* c : {"‘", "’"})
    add(std::string("typographic ") + c, c, {'\''});
  for (const char* c : {"—", "–", "‒", "−"})
    add(std::string("typographic ") + c, c, {'-'});
  add("typographic …", "…", {'.', '.', '.'});
  add("no-break space", "\u00A0", {' '});

  // Characters CP866 draws but cannot be typed as, and characters it lacks.
  for (const char* c :
       {"☺", "☻", "♥", "♦", "►", "◄", "▲", "▼", "⌂",      "€",      "≥",      "≤",
        "≡", "±", "÷", "≈", "ⁿ", "²", "і", "Ґ", "\u0080", "\u00FF", "\uFFFD", "😀"}) {
    add(std::string("not cp866 ") + c, c, {});
  }

  // Arrows and the navigation keys.
  add("Up", E + "[A", {0, 72});
  add("Down", E + "[B", {0, 80});
  add("Right", E + "[C", {0, 77});
  add("Left", E + "[D", {0, 75});
  add("Up ss3", E + "OA", {0, 72});
  add("Down ss3", E + "OB", {0, 80});
  add("Right ss3", E + "OC", {0, 77});
  add("Left ss3", E + "OD", {0, 75});
  add("Home H", E + "[H", {0, 71});
  add("Home 1~", E + "[1~", {0, 71});
  add("Home 7~", E + "[7~", {0, 71});
  add("Home ss3", E + "OH", {0, 71});
  add("End F", E + "[F", {0, 79});
  add("End 4~", E + "[4~", {0, 79});
  add("End 8~", E + "[8~", {0, 79});
  add("End ss3", E + "OF", {0, 79});
  add("PgUp", E + "[5~", {0, 73});
  add("PgDn", E + "[6~", {0, 81});
  add("Insert", E + "[2~", {0, 82});
  add("Delete", E + "[3~", {0, 83});

  // Function keys.
  const char* const kSs3 = "PQRS";
  for (int i = 0; i < 4; ++i) {
    add("F" + std::to_string(i + 1) + " ss3", E + "O" + kSs3[i], {0, 59 + i});
    add("F" + std::to_string(i + 1) + " 1" + std::to_string(i + 1) + "~",
        E + "[1" + std::to_string(i + 1) + "~", {0, 59 + i});
  }
  for (int i = 0; i < 5; ++i) {
    add("F" + std::to_string(i + 1) + " linux", E + "[[" + str('A' + i), {0, 59 + i});
  }
  // F5-F12 by number, then the codes with Shift, Ctrl and Alt.
  const int kNumber[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  const int kPlain[] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
  const int kShift[] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
  const int kCtrl[] = {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
  const int kAlt[] = {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};
  for (int i = 4; i < 12; ++i) {
    add("F" + std::to_string(i + 1), E + "[" + std::to_string(kNumber[i]) + "~", {0, kPlain[i]});
  }
  for (int i = 0; i < 12; ++i) {
    const std::string f = "F" + std::to_string(i + 1);
    const std::string n = std::to_string(kNumber[i]);
    for (auto [m, name, codes] : {std::tuple{"2", "Shift-", kShift},
                                  std::tuple{"5", "Ctrl-", kCtrl}, std::tuple{"3", "Alt-", kAlt}}) {
      add(name + f + " " + n + ";" + m + "~", E + "[" + n + ";" + m + "~", {0, codes[i]});
      if (i < 4) add(name + f + " 1;" + m, E + "[1;" + m + kSs3[i], {0, codes[i]});
    }
  }

  // Alt with letters and digits, as on the PC: rows of the keyboard from their first code.
  for (auto [row, first] : {std::pair{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}}) {
    for (int i = 0; row[i]; ++i) {
      add(std::string("Alt-") + row[i], E + row[i], {0, first + i});
      const char upper_letter = static_cast<char>(row[i] - 'a' + 'A');
      // "ESC O" and "ESC P" also begin longer sequences.
      add(std::string("Alt-Shift-") + row[i], E + upper_letter, {0, first + i},
          upper_letter == 'O' || upper_letter == 'P');
    }
  }
  for (int i = 0; i < 10; ++i)
    add("Alt-digit " + std::to_string(i), E + "1234567890" [i], { 0, 120 + i });

  // Alt with the Russian letters, by the key that carries each on the ЙЦУКЕН layout.
  const std::vector<std::pair<std::string, int>> russian = {
      {"й", 16}, {"ц", 17}, {"у", 18}, {"к", 19}, {"е", 20}, {"н", 21}, {"г", 22}, {"ш", 23},
      {"щ", 24}, {"з", 25}, {"х", 26}, {"ъ", 27}, {"ф", 30}, {"ы", 31}, {"в", 32}, {"а", 33},
      {"п", 34}, {"р", 35}, {"о", 36}, {"л", 37}, {"д", 38}, {"ж", 39}, {"э", 40}, {"ё", 41},
      {"я", 44}, {"ч", 45}, {"с", 46}, {"м", 47}, {"и", 48}, {"т", 49}, {"ь", 50}, {"б", 51},
      {"ю", 52}, {"Й", 16}, {"Ц", 17}, {"У", 18}, {"К", 19}, {"Е", 20}, {"Н", 21}, {"Г", 22},
      {"Ш", 23}, {"Щ", 24}, {"З", 25}, {"Х", 26}, {"Ъ", 27}, {"Ф", 30}, {"Ы", 31}, {"В", 32},
      {"А", 33}, {"П", 34}, {"Р", 35}, {"О", 36}, {"Л", 37}, {"Д", 38}, {"Ж", 39}, {"Э", 40},
      {"Ё", 41}, {"Я", 44}, {"Ч", 45}, {"С", 46}, {"М", 47}, {"И", 48}, {"Т", 49}, {"Ь", 50},
      {"Б", 51}, {"Ю", 52}};
  for (const auto& [letter, code] : russian)
    add("Alt-" + letter, E + letter, {0, code});

  // Alt with punctuation, Backspace and Enter. "ESC [", "ESC ]" alone start longer sequences.
  const std::vector<std::pair<std::string, int>> punctuation = {{"-", 130}, {"=", 131}, {";", 39},
                                                                {"'", 40},  {"`", 41},  {"\\", 43},
                                                                {",", 51},  {".", 52},  {"/", 53}};
  for (const auto& [c, code] : punctuation)
    add("Alt-" + c, E + c, {0, code});
  add("Alt-[", E + "[", {0, 26}, true);
  add("Alt-]", E + "]", {0, 27}, true);
  add("Alt-Backspace 127", E + "\x7f", {0, 14});
  add("Alt-Backspace 8", E + "\b", {0, 14});
  add("Alt-Enter", E + "\r", {0, 28});

  add("Shift-Tab", E + "[Z", {0, 15});

  // Navigation keys with modifiers: Ctrl, Alt, and Shift as the key alone.
  const std::vector<std::tuple<std::string, std::string, int, int, int>> nav = {
      {"Up", "1;#A", 72, 141, 152},      {"Down", "1;#B", 80, 145, 160},
      {"Left", "1;#D", 75, 115, 155},    {"Right", "1;#C", 77, 116, 157},
      {"Home", "1;#H", 71, 119, 151},    {"End", "1;#F", 79, 117, 159},
      {"PgUp", "5;#~", 73, 132, 153},    {"PgDn", "6;#~", 81, 118, 161},
      {"Insert", "2;#~", 82, 146, 162},  {"Delete", "3;#~", 83, 147, 163},
      {"Home 1~", "1;#~", 71, 119, 151}, {"End 4~", "4;#~", 79, 117, 159}};
  for (const auto& [name, form, plain, ctrl, alt] : nav) {
    for (auto [m, prefix, code] : {std::tuple{'2', "Shift-", plain}, std::tuple{'5', "Ctrl-", ctrl},
                                   std::tuple{'3', "Alt-", alt}}) {
      std::string seq = form;
      seq[seq.find('#')] = m;
      add(prefix + name, E + "[" + seq, {0, code});
    }
  }

  // Other modifiers (Shift-Alt 4, Ctrl-Shift 6, Ctrl-Alt 7, 8, Meta 9 on) give no key.
  for (const char* seq : {"1;4A", "1;6C", "1;7H", "1;8D", "1;9A", "1;4P", "1;6S", "5;4~", "3;6~",
                          "15;4~", "24;6~", "17;7~", "2;8~", "1;10B", "1;5Z", "1;2Z"}) {
    add(std::string("other modifier ") + seq, E + "[" + seq, {});
  }

  // ESC alone and the prefixes a pause decides.
  add("ESC", E, {27}, true);
  add("Alt-O", E + "O", {0, 24}, true);
  add("Alt-o", E + "o", {0, 24});
  add("Alt-P", E + "P", {0, 25}, true);
  add("Alt-p", E + "p", {0, 25});
  return t;
}

class KeyTable : public testing::TestWithParam<Row> {};

TEST_P(KeyTable, DecodesToItsKeys) {
  const Row& row = GetParam();
  EXPECT_EQ(decode(row.bytes), row.keys);
  EXPECT_EQ(decode_by_time(row.bytes), row.keys);
}

// The sequence ends exactly where the table says: a key after it stays a key of its own (after
// a pause, for a sequence that more bytes would continue).
TEST_P(KeyTable, TakesItsBytesAndNoMore) {
  const Row& row = GetParam();
  std::vector<int> keys = row.keys;
  keys.push_back('x');
  EXPECT_EQ(decode(row.bytes + "x", {row.bytes.size()}, row.partial ? 50 : 0), keys);
  keys.insert(keys.begin(), 'a');
  EXPECT_EQ(decode("a" + row.bytes + "x", {row.bytes.size() + 1}, row.partial ? 50 : 0), keys);
}

TEST_P(KeyTable, EverySplitDecodesAlike) {
  const Row& row = GetParam();
  std::vector<std::size_t> every;
  for (std::size_t cut = 1; cut < row.bytes.size(); ++cut) {
    EXPECT_EQ(decode(row.bytes, {cut}), row.keys) << "cut at " << cut;
    EXPECT_EQ(decode(row.bytes, {cut}, 49), row.keys) << "cut at " << cut << ", 49 ms apart";
    every.push_back(cut);
  }
  EXPECT_EQ(decode(row.bytes, every), row.keys) << "one byte at a time";
  // Each byte soon after the one before, though the whole takes longer than the wait.
  EXPECT_EQ(decode(row.bytes, every, 40), row.keys) << "one byte every 40 ms";
  // A character's bytes, or those after Alt's ESC and the character's first byte, however late.
  const std::size_t from = row.bytes[0] == '\x1b' ? 2 : 1;
  if (static_cast<unsigned char>(row.bytes[from - 1]) >= 0x80 && row.bytes.size() > from) {
    const std::vector<std::size_t> late(every.begin() + static_cast<std::ptrdiff_t>(from - 1),
                                        every.end());
    EXPECT_EQ(decode(row.bytes, late, 2000), row.keys) << "the bytes 2 s apart";
  }
}

std::string row_name(const testing::TestParamInfo<Row>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const unsigned char c : info.param.name) {
    name += std::isalnum(c) ? static_cast<char>(c) : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, testing::ValuesIn(key_table()), row_name);

TEST(KeyDecoder, WholeTableInOneStreamDecodesAlikeInAnySplit) {
  // Every row that cannot run into the next, back to back.
  std::string stream;
  std::vector<int> keys;
  for (const Row& row : key_table()) {
    if (row.partial) continue;
    stream += row.bytes;
    keys.insert(keys.end(), row.keys.begin(), row.keys.end());
  }
  ASSERT_EQ(decode(stream), keys);
  for (const std::size_t step : {1, 2, 3, 5, 7, 64, 1000}) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = step; cut < stream.size(); cut += step)
      cuts.push_back(cut);
    EXPECT_EQ(decode(stream, cuts, 10), keys) << "pieces of " << step;
  }
}

// Invalid UTF-8 is no key, and takes no valid byte after it with it.
TEST(KeyDecoder, InvalidUtf8GivesNoKey) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"overlong 2-byte slash", "\xC0\xAF"},
      {"overlong 2-byte A", "\xC1\x81"},
      {"overlong 3-byte", "\xE0\x80\xAF"},
      {"overlong 3-byte top", "\xE0\x9F\xBF"},
      {"overlong 4-byte", "\xF0\x80\x80\xAF"},
      {"overlong 4-byte top", "\xF0\x8F\xBF\xBF"},
      {"overlong 3-byte А", "\xE0\x90\x90"},
      {"overlong 4-byte А", "\xF0\x80\x90\x90"},
      {"truncated 2-byte", "\xD0"},
      {"truncated 3-byte", "\xE2\x94"},
      {"truncated 4-byte", "\xF0\x9F\x98"},
      {"lone continuation", "\x80"},
      {"lone continuations", "\x90\xBF\xA0"},
      {"high surrogate", "\xED\xA0\x80"},
      {"low surrogate", "\xED\xBF\xBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead F5", "\xF5\x80\x80\x80"},
      {"byte FE", "\xFE"},
      {"byte FF", "\xFF"},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(decode(bytes), std::vector<int>{}) << name;
    EXPECT_EQ(decode("a" + bytes + "b"), (std::vector<int>{'a', 'b'})) << name;
    EXPECT_EQ(decode(bytes + "\xD0\x90"), std::vector<int>{0x80}) << name << " then А";
    EXPECT_EQ(decode(E + bytes + "b"), std::vector<int>{'b'}) << "Alt with " << name;
    // Texts converted for tests and tools follow the same rule: one decoder serves both.
    EXPECT_EQ(cp866_from_utf8(bytes), "") << name;
    EXPECT_EQ(cp866_from_utf8("a" + bytes + "b"), "ab") << name;
    EXPECT_EQ(cp866_from_utf8(bytes + "\xD0\x90"), "\x80") << name << " then А";
  }
  EXPECT_EQ(decode("\xD0" + E + "[A"), (std::vector<int>{0, 72}));
}

TEST(KeyDecoder, AltWithKeysThePcHasNoAltCodeForGivesNoKey) {
  for (const std::string& key :
       {std::string(" "), std::string("!"), std::string("~"), std::string("\t"),
        std::string("\x01"), std::string("\x03"), std::string("\n"), std::string(1, '\0'),
        std::string("─"), std::string("Є"), std::string("ў"), std::string("№"), std::string("☺"),
        std::string("€")}) {
    EXPECT_EQ(decode(E + key + "x"), std::vector<int>{'x'}) << key;
  }
}

// Sequences of no key are taken whole: nothing of them is typed.
TEST(KeyDecoder, UnknownSequencesAreTakenWhole) {
  const std::vector<std::string> sequences = {
      "[99~",
      "[0~",
      "[9~",
      "[16~",
      "[22~",
      "[25~",
      "[34~",
      "[200~",
      "[201~",
      "[?6c",
      "[>41;3;0c",
      "[?1;2c",
      "[1;2;3A",
      "[2J",
      "[12$y",
      "[1 q",
      "[E",
      "[G",
      "[I",
      "[O",
      "[M",
      "[P",
      "[S",
      "[5A",
      "[2;5A",
      "[;5A",
      "[1;~",
      "[;~",
      "[~",
      "[5;5;5~",
      "[24;80R",
      "[[F",
      "[[a",
      "[[~",
      "OM",
      "Ox",
      "Oa",
      "OE",
      "O2P",
      "O1;5A",
      "O~",
      "]11;rgb:ffff/ffff/ffff/ffff\x1b\\",
      "]11;rgb:fffff/ffff/ffff\x1b\\",
      "]11;rgb:ff/ff\x07",
      "]11;?\x07",
      // Colour replies, light and dark, with either ending.
      "]11;rgb:ffff/ffff/ffff\x1b\\",
      "]11;rgb:ffff/ffff/ffff\x07",
      "]11;rgb:fd/f6/e3\x07",
      "]11;rgb:0000/0000/0000\x1b\\",
      "]11;rgb:2b2b/2b2b/2b2b\x07",
      "]10;rgb:ffff/ffff/ffff\x07",
      "]0;title\x07",
      "]\x1b\\",
      "]2;Заголовок\x07",
      "]0;a\tb\r\x07",
      "P1$r0m\x1b\\",
      "P>|xterm(380)\x1b\\",
      "P\x07",
  };
  for (const std::string& seq : sequences) {
    EXPECT_EQ(decode(E + seq + "x"), std::vector<int>{'x'}) << seq;
    EXPECT_EQ(decode("a" + E + seq), std::vector<int>{'a'}) << seq;
    std::vector<std::size_t> every;
    for (std::size_t cut = 1; cut <= seq.size(); ++cut)
      every.push_back(cut);
    EXPECT_EQ(decode(E + seq + "x", every), std::vector<int>{'x'}) << seq << " byte by byte";
  }
}

// A sequence broken by a byte that cannot continue it is taken for its prefix alone, and the
// bytes after the prefix are read afresh.
TEST(KeyDecoder, BrokenSequenceIsItsPrefixKey) {
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {E + E, {27, 27}},
      {E + E + "[A", {27, 0, 72}},
      {E + "[" + E + "[A", {0, 26, 0, 72}},
      {E + "[1" + E + "[B", {0, 26, '1', 0, 80}},
      {E + "[1;5\r", {0, 26, '1', ';', '5', 13}},
      {E + "O" + E + "OA", {0, 24, 0, 72}},
      {E + "O ", {0, 24, ' '}},
      {E + "O\xD0\x90", {0, 24, 0x80}},
      {E + "[[\x01", {0, 26, '[', 1}},
      {E + "[\xD0\x90", {0, 26, 0x80}},
      {E + "P" + E + "P", {0, 25, 0, 25}},
      {E + "]" + E + "]", {0, 27, 0, 27}},
      {E + "]0;t\x01", {0, 27, '0', ';', 't', 1}},
      {E + "]ab" + E + "[A", {0, 27, 'a', 'b', 0, 72}},
  };
  for (const auto& [bytes, keys] : cases) {
    EXPECT_EQ(decode(bytes), keys) << bytes.substr(1);
    EXPECT_EQ(decode_by_time(bytes), keys) << bytes.substr(1);
  }
}

TEST(KeyDecoder, OverlongSequenceIsCutNotBuffered) {
  const std::string csi = E + "[" + std::string(3000, '1') + "A";
  const std::vector<int> keys = decode(csi);
  ASSERT_EQ(keys.size(), 2u + 3000u + 1u);
  EXPECT_EQ(keys[0], 0);
  EXPECT_EQ(keys[1], 26);
  EXPECT_EQ(keys[2], '1');
  EXPECT_EQ(keys.back(), 'A');

  const std::string osc = E + "]" + std::string(5000, 'a');
  const std::vector<int> typed = decode(osc, {1000, 2000, 3000, 4000});
  ASSERT_EQ(typed.size(), 2u + 5000u);
  EXPECT_EQ(typed[1], 27);
  EXPECT_EQ(typed.back(), 'a');
}

class Clock : public testing::Test {
 protected:
  void feed(std::string_view bytes, std::int64_t now_ms) { decoder.feed(bytes_of(bytes), now_ms); }
  std::vector<int> take(std::int64_t now_ms) {
    std::vector<int> out;
    drain(decoder, now_ms, out);
    return out;
  }
  KeyDecoder decoder;
};

TEST_F(Clock, LoneEscapeWaitsThenIsEscape) {
  EXPECT_EQ(decoder.timeout_ms(0), -1);
  feed(E, 100);
  EXPECT_EQ(take(100), std::vector<int>{});
  EXPECT_EQ(decoder.timeout_ms(100), 50);
  EXPECT_EQ(decoder.timeout_ms(130), 20);
  EXPECT_EQ(take(149), std::vector<int>{});
  EXPECT_EQ(decoder.timeout_ms(149), 1);
  EXPECT_EQ(decoder.timeout_ms(150), 0);
  EXPECT_EQ(take(150), std::vector<int>{27});
  EXPECT_EQ(decoder.timeout_ms(150), -1);
}

TEST_F(Clock, KeyWithinTheWaitIsAltKey) {
  feed(E, 100);
  EXPECT_EQ(take(120), std::vector<int>{});
  feed("d", 149);
  EXPECT_EQ(take(149), (std::vector<int>{0, 32}));
}

// A key after the pause is not joined to the ESC before it, even when nobody asked in between.
TEST_F(Clock, KeyAfterTheWaitIsEscapeThenKey) {
  feed(E, 100);
  feed("d", 150);
  EXPECT_EQ(take(150), (std::vector<int>{27, 'd'}));
  feed(E + "O", 200);
  feed("A", 250);
  EXPECT_EQ(take(250), (std::vector<int>{0, 24, 'A'}));
}

TEST_F(Clock, PrefixesTimeOutAsAltKeys) {
  feed(E + "O", 100);
  EXPECT_EQ(take(149), std::vector<int>{});
  EXPECT_EQ(take(150), (std::vector<int>{0, 24}));
  feed(E + "[", 200);
  EXPECT_EQ(take(249), std::vector<int>{});
  EXPECT_EQ(take(250), (std::vector<int>{0, 26}));
  feed(E + "O", 300);
  feed("A", 340);
  EXPECT_EQ(take(340), (std::vector<int>{0, 72}));
}

TEST_F(Clock, WaitCountsFromTheLastByte) {
  feed(E, 100);
  feed("[", 140);
  feed("1", 180);
  EXPECT_EQ(take(200), std::vector<int>{});
  EXPECT_EQ(decoder.timeout_ms(200), 30);
  feed(";5C", 220);
  EXPECT_EQ(take(220), (std::vector<int>{0, 116}));
}

TEST_F(Clock, TimedOutPartialSequenceIsItsPrefixThenTheRest) {
  feed(E + "[1;5", 100);
  EXPECT_EQ(take(150), (std::vector<int>{0, 26, '1', ';', '5'}));
  feed(E + "[[", 200);
  EXPECT_EQ(take(250), (std::vector<int>{0, 26, '['}));
  feed(E + "]0;ti", 300);
  EXPECT_EQ(take(350), (std::vector<int>{0, 27, '0', ';', 't', 'i'}));
}

TEST_F(Clock, DecidedKeysNeedNoWait) {
  feed("ab" + E, 100);
  EXPECT_EQ(decoder.timeout_ms(100), 0);
  EXPECT_EQ(take(100), (std::vector<int>{'a', 'b'}));
  EXPECT_EQ(decoder.timeout_ms(100), 50);
}

// A letter whose bytes a slow link delivers apart: no pause ends it, and nothing is owed by a
// deadline meanwhile; only a byte that cannot continue it, or the end of input, does.
TEST_F(Clock, IncompleteCharacterWaitsForItsBytesHoweverLate) {
  for (const std::int64_t gap : {50, 100, 2000, 600000}) {
    KeyDecoder d;
    std::vector<int> keys;
    d.feed(bytes_of("a\xD1"), 100);
    drain(d, 100, keys);
    EXPECT_EQ(d.timeout_ms(100), -1) << gap;
    drain(d, 100 + gap, keys);
    EXPECT_EQ(d.timeout_ms(100 + gap), -1) << gap;
    d.feed(bytes_of(std::string("\x91") + "b\x03"), 100 + gap);
    drain(d, 100 + gap, keys);
    EXPECT_EQ(keys, (std::vector<int>{'a', 0xF1, 'b', 3})) << gap << " ms apart";
  }
  // Three bytes, each long after the one before; Alt with a letter whose second byte is late.
  feed("\xE2", 100);
  feed("\x80", 1100);
  EXPECT_EQ(take(2100), std::vector<int>{});
  feed("\xA6", 3100);
  EXPECT_EQ(take(3100), (std::vector<int>{'.', '.', '.'}));
  feed(E + "\xD1", 4000);
  EXPECT_EQ(decoder.timeout_ms(4000), -1);
  feed("\x91", 9000);
  EXPECT_EQ(take(9000), (std::vector<int>{0, 41}));
}

TEST_F(Clock, IncompleteCharacterEndsAtAByteThatCannotContinueIt) {
  feed("\xD1", 100);
  feed("b", 2100);
  EXPECT_EQ(take(2100), std::vector<int>{'b'});
  feed("\xD1", 2200);
  feed(E, 4200);
  EXPECT_EQ(take(4200), std::vector<int>{});
  EXPECT_EQ(decoder.timeout_ms(4200), 50);  // the ESC after it keeps its wait
  EXPECT_EQ(take(4250), std::vector<int>{27});
  feed("\x90", 4300);  // a continuation byte alone
  feed("\xD0\x90", 4300);
  EXPECT_EQ(take(4300), std::vector<int>{0x80});
  feed("\xE2\x80", 4400);
  decoder.finish();
  EXPECT_EQ(take(4400), std::vector<int>{});
  EXPECT_EQ(decoder.timeout_ms(4400), -1);
}

TEST_F(Clock, FinishDecidesWhatIsPending) {
  feed("a" + E, 100);
  decoder.finish();
  EXPECT_EQ(take(100), (std::vector<int>{'a', 27}));
  EXPECT_EQ(decoder.timeout_ms(100), -1);
}

TEST(KeyDecoder, ExtendedKeysComeAsTwoEvents) {
  KeyDecoder decoder;
  decoder.feed(bytes_of(E + "[A"), 0);
  const auto zero = decoder.next(0);
  const auto scan = decoder.next(0);
  ASSERT_TRUE(zero && scan);
  EXPECT_EQ(zero->kind, Event::Kind::key);
  EXPECT_EQ(zero->byte, 0);
  EXPECT_EQ(scan->kind, Event::Kind::key);
  EXPECT_EQ(scan->byte, 72);
  EXPECT_FALSE(decoder.next(1000));
}

TEST(CursorPosition, ReplyWhileExpected) {
  EXPECT_EQ(decode(E + "[24;80R", {}, 0, true), std::vector<int>{pos(24, 80)});
  EXPECT_EQ(decode(E + "[1;1R", {}, 0, true), std::vector<int>{pos(1, 1)});
  EXPECT_EQ(decode(E + "[0;0R", {}, 0, true), std::vector<int>{pos(1, 1)});
  // Keys typed before and after the reply stay keys, in order.
  EXPECT_EQ(decode("ab" + E + "[5;7Rc", {}, 0, true), (std::vector<int>{'a', 'b', pos(5, 7), 'c'}));
  EXPECT_EQ(decode("a" + E + "[12;34Rb", {1, 3, 5, 7, 9}, 10, true),
            (std::vector<int>{'a', pos(12, 34), 'b'}));
  // Not a reply: the fields must be two numbers.
  EXPECT_EQ(decode(E + "[5R" + E + "[;5R" + E + "[1;2;3R", {}, 0, true), std::vector<int>{});
}

TEST(CursorPosition, NotExpectedIsAKeyOrNothing) {
  // Shift-, Alt- and Ctrl-F3 in xterm's modifier form look like a reply from row 1.
  EXPECT_EQ(decode(E + "[1;2R"), (std::vector<int>{0, 86}));
  EXPECT_EQ(decode(E + "[1;3R"), (std::vector<int>{0, 106}));
  EXPECT_EQ(decode(E + "[1;5R"), (std::vector<int>{0, 96}));
  EXPECT_EQ(decode(E + "[1;2R", {}, 0, true), std::vector<int>{pos(1, 2)});
  // A late reply is taken whole and gives no key.
  EXPECT_EQ(decode("a" + E + "[24;80Rb"), (std::vector<int>{'a', 'b'}));
}

TEST(CursorPosition, ExpectationAppliesWhenTheBytesAreDecided) {
  KeyDecoder decoder;
  decoder.expect_position(true);
  decoder.feed(bytes_of(E + "[3;4R" + E + "[1;2R"), 0);
  const auto reply = decoder.next(0);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, Event::Kind::position);
  EXPECT_EQ(reply->row, 3);
  EXPECT_EQ(reply->col, 4);
  decoder.expect_position(false);
  std::vector<int> keys;
  drain(decoder, 0, keys);
  EXPECT_EQ(keys, (std::vector<int>{0, 86}));
}

TEST(CursorPosition, HugeNumbersDoNotOverflow) {
  KeyDecoder decoder;
  decoder.expect_position(true);
  decoder.feed(bytes_of(E + "[99999999999999999999;2R"), 0);
  const auto reply = decoder.next(0);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, Event::Kind::position);
  EXPECT_GT(reply->row, 9999);
  EXPECT_EQ(reply->col, 2);
}

}  // namespace
}  // namespace sc

namespace sc {
namespace {

std::vector<int> keys_of(std::string_view cp866) {
  std::vector<int> keys;
  for (const char c : cp866)
    keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

// Russian typography, typed a byte at a time or pasted at once, gives the keys of its plain
// form.
TEST(KeyDecoder, TypographyGivesTheKeysOfItsPlainForm) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"« Москва — столица »", "\" Москва - столица \""},
      {"„Да“ – ‘нет’… −1‒2", "\"Да\" - 'нет'... -1-2"},
      {"кот\u00A0дом”", "кот дом\""},
  };
  for (const auto& [typed, plain] : texts) {
    const std::vector<int> want = keys_of(cp866_from_utf8(plain));
    EXPECT_EQ(decode(typed), want) << typed;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < typed.size(); ++i)
      cuts.push_back(i);
    EXPECT_EQ(decode(typed, cuts, 10), want) << typed << ", a byte at a time";
  }
}

// A single-byte terminal: bytes 0x80-0xFF through the set's table, ASCII and escape
// sequences as ever.
TEST(KeyDecoder, SingleByteSetThroughItsTable) {
  UpperHalf upper{};
  upper[0xE1 - 0x80] = U'а';  // as in KOI8-R
  upper[0xF1 - 0x80] = U'я';
  upper[0xA3 - 0x80] = U'ё';
  upper[0xAB - 0x80] = U'«';  // as in CP1251
  upper[0x96 - 0x80] = U'–';
  upper[0xA6 - 0x80] = U'¦';  // no CP866 form
  KeyDecoder decoder;
  decoder.use_single_byte(upper);
  decoder.feed(bytes_of("\xE1\xF1\xA3 \xAB\x96\xA6\x80x" + E + "\xF1" + E + "[A" + E + "\xD0"), 0);
  decoder.finish();
  std::vector<int> keys;
  drain(decoder, 0, keys);
  EXPECT_EQ(keys, (std::vector<int>{0xA0, 0xEF, 0xF1, ' ', '"', '-', 'x', 0, 44, 0, 72}));
}

}  // namespace
}  // namespace sc

namespace sc {
namespace {

// What the user typed rides on the first key of each character, for keeping the text as typed.
TEST(KeyDecoderTyped, TheCharacterTypedComesWithItsFirstKey) {
  struct Case {
    const char* bytes;
    std::vector<char32_t> typed;  // one per key
  } cases[] = {
      {"a", {U'a'}},
      {"ё", {U'ё'}},
      {"«", {U'«'}},
      {"…", {U'…', 0, 0}},
      {"\u00A0", {U'\u00A0'}},
      {"\r\n\t\x7f", {0, 0, 0, 0}},
      {"\x1b[A", {0, 0}},  // an arrow
      {"\x1b"
       "d",
       {0, 0}},                   // Alt-D
      {"\x1bOP;", {0, 0, U';'}},  // F1 then a typed ";"
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    decoder.feed(bytes_of(c.bytes), kStart);
    decoder.finish();
    std::vector<char32_t> got;
    while (const auto event = decoder.next(kStart))
      got.push_back(event->typed);
    EXPECT_EQ(got, c.typed) << c.bytes;
  }
}

}  // namespace
}  // namespace sc
