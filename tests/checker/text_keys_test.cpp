// The keys of a pasted text and the places they come from.
#include "checker/text_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

struct Got {
  unsigned char byte;
  std::uint32_t line, column;
  bool operator==(const Got&) const = default;
};

void PrintTo(const Got& g, std::ostream* os) {
  *os << static_cast<int>(g.byte) << "@" << g.line << ":" << g.column;
}

std::vector<Got> keys_of(std::string_view text, const Charset& charset = Charset()) {
  TextKeys keys(text, charset);
  std::vector<Got> out;
  while (const std::optional<TextKey> k = keys.next())
    out.push_back({k->byte, k->line, k->column});
  return out;
}

TEST(TextKeys, LineBreaksTabsAndControlsAsATerminalSendsThem) {
  // а б в in CP866: 0xA0 0xA1 0xA2.
  EXPECT_EQ(keys_of("a\t\xD0\xB1\r\n\xD0\xB2"),
            (std::vector<Got>{{'a', 1, 1}, {' ', 1, 2}, {0xA1, 1, 3}, {13, 1, 4}, {0xA2, 2, 1}}));
  // LF, CR and CRLF each end one line; other control characters give no key but take a column.
  EXPECT_EQ(keys_of("x\ry\nz\r\n\x01w\x7f!"), (std::vector<Got>{{'x', 1, 1},
                                                                {13, 1, 2},
                                                                {'y', 2, 1},
                                                                {13, 2, 2},
                                                                {'z', 3, 1},
                                                                {13, 3, 2},
                                                                {'w', 4, 2},
                                                                {'!', 4, 4}}));
}

TEST(TextKeys, TypographyAndCharactersWithoutAKey) {
  // "…" gives three dots from one column, "«" a quote, "☺" (no CP866 key) nothing but its column.
  EXPECT_EQ(keys_of("\xE2\x80\xA6\xC2\xAB\xE2\x98\xBAq"),
            (std::vector<Got>{{'.', 1, 1}, {'.', 1, 1}, {'.', 1, 1}, {'"', 1, 2}, {'q', 1, 4}}));
  // A broken UTF-8 sequence is one character that gives no key.
  EXPECT_EQ(keys_of("\xD0q"), (std::vector<Got>{{'q', 1, 2}}));
  EXPECT_EQ(keys_of(""), std::vector<Got>{});
}

TEST(TextKeys, SingleByteSetsReadTheirOwnBytes) {
  // "кот" in KOI8-R is 0xCB 0xCF 0xD4; in CP866 0xAA 0xAE 0xE2.
  EXPECT_EQ(keys_of("\xCB\xCF\xD4 ", Charset::named("KOI8-R")),
            (std::vector<Got>{{0xAA, 1, 1}, {0xAE, 1, 2}, {0xE2, 1, 3}, {' ', 1, 4}}));
}

}  // namespace
}  // namespace sc
