#include "console/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/cp866.h"

namespace sc {
namespace {

std::string drawn(const Charset& set, std::string_view cp866) {
  std::string out;
  for (const char c : cp866)
    set.append_glyph(out, static_cast<unsigned char>(c));
  return out;
}

TEST(Charset, Names) {
  for (const char* name : {"KOI8-R", "koi8r", "KOI8_U", "CP1251", "WINDOWS-1251", "ISO-8859-5",
                           "iso88595", "CP866", "IBM866"}) {
    EXPECT_TRUE(Charset::named(name).single_byte()) << name;
  }
  // Every other set, and C and POSIX (ANSI_X3.4-1968), is UTF-8.
  for (const char* name : {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", "CP1252", "KOI8", ""}) {
    EXPECT_FALSE(Charset::named(name).single_byte()) << name;
  }
  EXPECT_EQ(Charset::named("koi8-r").name(), "KOI8-R");
  EXPECT_EQ(Charset::named("IBM866").name(), "CP866");
}

TEST(Charset, Utf8DrawsEachGlyph) {
  const Charset set;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    std::string want;
    append_utf8(want, cp866_glyph(byte));
    EXPECT_EQ(drawn(set, std::string(1, static_cast<char>(byte))), want) << b;
  }
}

struct Case {
  const char* set;
  std::string cp866;     // as UTF-8, converted
  std::string terminal;  // what the terminal is sent
};

TEST(Charset, SingleByteSetsDrawTheirOwnBytes) {
  const std::vector<Case> cases = {
      {"KOI8-R", "Мир ёЁ═╬▀", "\xED\xC9\xD2 \xA3\xB3\xA0\xBE\x8B"},
      {"KOI8-R", "Єє№", "???"},
      {"KOI8-U", "Єє", "\xB4\xA4"},
      {"CP1251", "Мир ёЁ№Єў", "\xCC\xE8\xF0 \xB8\xA8\xB9\xAA\xA2"},
      {"CP1251", "═░√", "???"},
      {"ISO-8859-5", "Мир ёЁ№", "\xBC\xD8\xE0 \xF1\xA1\xF0"},
      {"CP866", "Мир ёЁ═√", "\x8C\xA8\xE0 \xF1\xF0\xCD\xFB"},
  };
  for (const auto& c : cases) {
    const Charset set = Charset::named(c.set);
    ASSERT_TRUE(set.single_byte()) << c.set;
    EXPECT_EQ(drawn(set, cp866_from_utf8(c.cp866)), c.terminal) << c.set << " " << c.cp866;
  }
}

// A glyph is one printable byte or '?': never a control that would move the cursor.
TEST(Charset, EveryGlyphIsOnePrintableByte) {
  for (const char* name : {"KOI8-R", "KOI8-U", "CP1251", "ISO-8859-5", "CP866"}) {
    const Charset set = Charset::named(name);
    for (int b = 0; b < 256; ++b) {
      const std::string out = drawn(set, std::string(1, static_cast<char>(b)));
      ASSERT_EQ(out.size(), 1u) << name << " " << b;
      const auto c = static_cast<unsigned char>(out[0]);
      EXPECT_TRUE(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0 && name[0] == 'I'))
          << name << " " << b;
    }
    // The DOS symbols of the control bytes are in none of them.
    EXPECT_EQ(drawn(set, "\x01\x03\x7F"), "???") << name;
    // ASCII is itself.
    EXPECT_EQ(drawn(set, "Az~ "), "Az~ ") << name;
  }
}

TEST(Charset, UpperHalfIsTheSetsCharacters) {
  const Charset koi8 = Charset::named("KOI8-R");
  EXPECT_EQ(koi8.upper_half()[0xED - 0x80], U'М');
  EXPECT_EQ(koi8.upper_half()[0xA3 - 0x80], U'ё');
  EXPECT_EQ(koi8.upper_half()[0x9A - 0x80], U'\u00A0');
  const Charset cp1251 = Charset::named("CP1251");
  EXPECT_EQ(cp1251.upper_half()[0xAB - 0x80], U'«');
  EXPECT_EQ(cp1251.upper_half()[0x97 - 0x80], U'—');
  EXPECT_EQ(cp1251.upper_half()[0x98 - 0x80], 0u);  // no character
  EXPECT_EQ(Charset().upper_half()[0], 0u);
}

// Every Cyrillic letter CP866 has comes back from a single-byte terminal as its own key.
TEST(Charset, LettersRoundTripThroughTheKeyDecoder) {
  for (const char* name : {"KOI8-R", "CP1251", "ISO-8859-5", "CP866"}) {
    const Charset set = Charset::named(name);
    const std::string letters =
        cp866_from_utf8("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    KeyDecoder decoder;
    decoder.use_single_byte(set.upper_half());
    const std::string sent = drawn(set, letters);
    decoder.feed({reinterpret_cast<const unsigned char*>(sent.data()), sent.size()}, 0);
    decoder.finish();
    std::string keys;
    while (const auto event = decoder.next(0))
      keys += static_cast<char>(event->byte);
    EXPECT_EQ(keys, letters) << name;
  }
}

// The locale's LC_CTYPE names the set; the process's own locale is left as it was.
TEST(Charset, FromLocale) {
  const char* saved = std::getenv("LC_ALL");
  const std::string old = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(Charset::from_locale().single_byte());
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_FALSE(Charset::from_locale().single_byte());
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  if (saved) {
    setenv("LC_ALL", old.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace sc

namespace sc {
namespace {

// The system's texts, in the locale's set, shown on the CP866 screen.
TEST(CharsetToCp866, TextOfTheLocalesSetBecomesCp866) {
  EXPECT_EQ(Charset().to_cp866("Нет такого файла: ok"), cp866_from_utf8("Нет такого файла: ok"));
  const Charset koi = Charset::named("KOI8-R");
  ASSERT_TRUE(koi.single_byte());
  // "Нет" in KOI8-R; a byte that is no letter CP866 has becomes '?'.
  EXPECT_EQ(koi.to_cp866("\xEE\xC5\xD4 x"), cp866_from_utf8("Нет x"));
}

}  // namespace
}  // namespace sc
