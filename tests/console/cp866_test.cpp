/*
 * Checks the CP866 tables in both directions, then the text conversions that share their bytes.
 * cp866_glyph has a code point for each of the 256 bytes, while cp866_byte returns a byte or -1,
 * so the two are inverse only over the printable bytes. The symbols drawn for control bytes and
 * 0x7F must not map back.
 */
#include "console/cp866.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

TEST(Cp866, EveryPrintableByteRoundTrips) {
  // The counter is an int because an unsigned char could never exceed 0xFF and the loop would not
  // end.
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;
    const char32_t glyph = cp866_glyph(static_cast<unsigned char>(b));
    EXPECT_EQ(cp866_byte(glyph), b) << "byte " << b;
  }
}

TEST(Cp866, GlyphsAreDistinct) {
  for (int a = 0; a <= 0xFF; ++a) {
    for (int b = a + 1; b <= 0xFF; ++b) {
      // Since b starts above a, the pair comes up only in this order. 0xFF is no third blank: its
      // glyph is U+00A0.
      if (a == 0 && b == 0x20) continue;  // both draw as a blank
      EXPECT_NE(cp866_glyph(static_cast<unsigned char>(a)),
                cp866_glyph(static_cast<unsigned char>(b)))
          << a << " and " << b;
    }
  }
}

TEST(Cp866, LettersAndBoxDrawing) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x80, U'А'}, {0x9F, U'Я'},      {0xA0, U'а'}, {0xAF, U'п'}, {0xE0, U'р'},
      {0xEF, U'я'}, {0xF0, U'Ё'},      {0xF1, U'ё'}, {0xB0, U'░'}, {0xB3, U'│'},
      {0xC4, U'─'}, {0xC9, U'╔'},      {0xCD, U'═'}, {0xDB, U'█'}, {0xDF, U'▀'},
      {0xFC, U'№'}, {0xFF, U'\u00A0'}, {'A', U'A'},  {'~', U'~'},  {' ', U' '},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cp866_glyph(c.byte), c.glyph) << int{c.byte};
}

// The PC draws the control bytes as symbols; they are output only, never keys.
TEST(Cp866, DosSymbols) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
      {0x08, U'\u25D8'}, {0x09, U'\u25CB'}, {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'},
      {0x1B, U'\u2190'}, {0x1E, U'\u25B2'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp866_glyph(c.byte), c.glyph) << int{c.byte};
    // Byte 0 draws as a space, which maps back to 0x20 rather than -1.
    if (c.byte != 0) {
      EXPECT_EQ(cp866_byte(c.glyph), -1) << int{c.byte};
    }
  }
}

TEST(Cp866, CodePointsWithoutAByte) {
  for (const char32_t cp : {U'\0', U'\t', U'\n', U'\x7F', U'\x80', U'\u00E9', U'\u0504', U'€',
                            U'\U0001F600', U'\u2302'}) {
    EXPECT_EQ(cp866_byte(cp), -1) << static_cast<unsigned>(cp);
  }
}

TEST(Cp866, Texts) {
  // The line break survives here although cp866_byte gives -1 for it.
  EXPECT_EQ(cp866_from_utf8("кот Ёж\n"), "\xAA\xAE\xE2 \xF0\xA6\n");
  EXPECT_EQ(utf8_from_cp866("\xAA\xAE\xE2 \xF0\xA6\n"), "кот Ёж\n");
  // Characters outside CP866 and broken UTF-8 are dropped.
  EXPECT_EQ(cp866_from_utf8("a€b\xD0z\xFF"), "abz");
  // The first two bytes of the three-byte €, cut off by the end of the text.
  EXPECT_EQ(cp866_from_utf8("\xE2\x82"), "");
  // Overlong and surrogate encodings are not characters.
  EXPECT_EQ(cp866_from_utf8("\xC0\xAF\xED\xA0\x80x"), "x");
}

TEST(Cp866, Utf8Encoding) {
  std::string s;
  append_utf8(s, U'A');
  append_utf8(s, U'Я');
  append_utf8(s, U'═');
  append_utf8(s, U'\U0001F600');
  // One to four bytes per character: Я is U+042F, so 0xC0 + 0x10 and 0x80 + 0x2F give D0 AF.
  EXPECT_EQ(s, "A\xD0\xAF\xE2\x95\x90\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace sc
