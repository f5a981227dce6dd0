#include "console/terminal_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/cp866.h"

namespace sc {
namespace {

constexpr Attr kGrey{7, Attr::kDefault, false};
constexpr Attr kRed{4, Attr::kDefault, false};

Cell cell(unsigned char ch, Attr attr = Attr{}) {
  return Cell{ch, attr};
}

TEST(TerminalWriter, MovesAreAbsoluteWhileThePositionIsKnown) {
  TerminalWriter w(80, 25);
  w.draw(1, 25, cell('a'));
  EXPECT_EQ(w.take(), "\x1b[25;1H\x1b[0ma");
  w.draw(2, 25, cell('b'));
  w.move_to(3, 25);
  EXPECT_EQ(w.take(), "b");  // the cursor is already there
  // The last column: the terminal may hold a pending wrap, so the next move is explicit.
  w.draw(80, 1, cell('z'));
  w.move_to(1, 2);
  EXPECT_EQ(w.take(), "\x1b[1;80Hz\x1b[2;1H");
  w.resize(40, 10);
  w.move_to(1, 2);
  EXPECT_EQ(w.take(), "\x1b[2;1H");
}

TEST(TerminalWriter, ColoursAreSgrInDosOrder) {
  TerminalWriter w(80, 25);
  w.place(1, 1);
  w.draw(1, 1, cell('x'));
  EXPECT_EQ(w.take(), "\x1b[0mx");
  // Light grey, DOS's normal text colour, is the terminal's default foreground.
  const int sgr[16] = {30, 34, 32, 36, 31, 35, 33, 39, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int c = 0; c < 16; ++c) {
    w.draw(2 + c, 1, cell('x', Attr{static_cast<unsigned char>(c), Attr::kDefault, false}));
    EXPECT_EQ(w.take(), "\x1b[" + std::to_string(sgr[c]) + "mx") << c;
  }
  w.draw(18, 1, cell('x', Attr{15, Attr::kDefault, true}));
  EXPECT_EQ(w.take(), "\x1b[5mx");
  w.draw(19, 1, cell('x', Attr{4, 1, false}));
  EXPECT_EQ(w.take(), "\x1b[31;44;25mx");
  w.draw(20, 1, cell('x'));
  EXPECT_EQ(w.take(), "\x1b[39;49mx");
}

// Light grey is the terminal's own text colour on every background, whatever the theme; red and
// white beside it are their own colours.
TEST(TerminalWriter, LightGreyIsTheDefaultForegroundOnEveryBackground) {
  const std::pair<unsigned char, std::string> backgrounds[] = {
      {Attr::kDefault, ""}, {0, "40"}, {1, "44"}, {4, "41"}, {7, "47"}};
  for (const auto& [bg, sgr] : backgrounds) {
    TerminalWriter w(80, 25);
    w.place(1, 1);
    w.reset_rendition();
    w.take();
    w.draw(1, 1, cell('a', Attr{7, bg, false}));
    w.draw(2, 1, cell('b', Attr{4, bg, false}));
    w.draw(3, 1, cell('c', Attr{15, bg, false}));
    w.draw(4, 1, cell('d', Attr{7, bg, false}));
    w.draw(5, 1, cell('e', Attr{7, bg, true}));
    const std::string set_bg = sgr.empty() ? "" : "\x1b[" + sgr + "m";
    EXPECT_EQ(w.take(), set_bg + "a\x1b[31mb\x1b[97mc\x1b[39md\x1b[5me") << sgr;
  }
}

// A line feed on the last row, the cursor in column 3 and the rendition known.
struct ScrollCase {
  const char* name;
  Attr shown;  // the terminal's rendition before
  Attr text;   // the text attribute: the new row is blank in it
  std::string bytes;
};

TEST(TerminalWriter, ScrollPaintsTheNewRowOnlyWhenItsBlanksCanBeSeen) {
  const std::string blanks(20, ' ');
  const ScrollCase cases[] = {
      {"default colours", Attr{}, Attr{}, "\x1b[5;1H\n"},
      // After textcolor(7): the foreground of a blank that does not blink cannot be seen.
      {"light grey", kGrey, kGrey, "\x1b[5;1H\n"},
      {"red drawn last", kRed, kGrey, "\x1b[5;1H\n"},
      {"blue background", Attr{}, Attr{7, 1, false}, "\x1b[5;1H\x1b[44m\n" + blanks},
      {"blinking", Attr{}, Attr{7, Attr::kDefault, true}, "\x1b[5;1H\x1b[5m\n" + blanks},
      {"from a blue background", Attr{7, 1, false}, kGrey, "\x1b[5;1H\x1b[49m\n"},
  };
  for (const ScrollCase& c : cases) {
    TerminalWriter w(20, 5);
    w.place(3, 5);
    w.draw(3, 5, cell('x', c.shown));
    w.take();
    w.scroll(c.text);
    EXPECT_EQ(w.take(), c.bytes) << c.name;
  }
}

TEST(TerminalWriter, RelativeMovesUntilThePositionIsKnown) {
  TerminalWriter w(20, 5);
  w.place_relative(1, 5);
  w.reset_rendition();
  w.take();
  w.draw(1, 5, cell('a'));
  w.move_to(4, 5);
  w.move_to(2, 3);
  w.move_to(1, 4);
  w.move_to(1, 5);
  EXPECT_EQ(w.take(), "a\x1b[2C\x1b[2A\x1b[2D\x1b[B\r\x1b[B");
  // The last column: back to column 1 at once, so that no pending wrap is left to guess at.
  w.move_to(20, 5);
  w.draw(20, 5, cell('z'));
  w.scroll(Attr{});
  EXPECT_EQ(w.take(), "\x1b[19Cz\r\n");
  EXPECT_TRUE(w.relative());
  w.place(1, 5);
  EXPECT_FALSE(w.relative());
  w.move_to(2, 2);
  EXPECT_EQ(w.take(), "\x1b[2;2H");
}

// Where a late report plus the moves sent since its query put the terminal's cursor.
TEST(TerminalWriter, ReplayAppliesTheTerminalsRules) {
  TerminalWriter w(20, 5);
  w.place_relative(1, 5);
  const std::size_t mark = w.log_size();
  // Two rows of text, the line feed at the model's bottom row, a move up and right.
  for (int x = 1; x <= 20; ++x)
    w.draw(x, 5, cell('a'));
  w.scroll(Attr{});
  w.draw(1, 5, cell('b'));
  w.move_to(4, 4);
  // After clear, on row 1: no scroll on the terminal, so the rows go down.
  EXPECT_EQ(w.replay(1, 1, mark), std::pair(4, 1));
  EXPECT_EQ(w.replay(1, 3, mark), std::pair(4, 3));
  // On the terminal's last row the line feed scrolls and the move up stays on the screen.
  EXPECT_EQ(w.replay(1, 5, mark), std::pair(4, 4));
  // A report past the screen is taken at its edge.
  EXPECT_EQ(w.replay(99, 99, mark), std::pair(4, 4));
  EXPECT_EQ(w.replay(1, 1, w.log_size()), std::pair(1, 1));
}

TEST(TerminalWriter, DoubleWidthShowsEveryCellAsTwoColumns) {
  TerminalWriter w(31, 5);
  w.set_double_width(true);
  EXPECT_EQ(w.cells_across(), 15);
  w.place(1, 1);
  w.reset_rendition();
  w.take();
  const std::string zhe = cp866_from_utf8("ж");
  w.draw(1, 1, cell('a'));
  w.draw(2, 1, cell(static_cast<unsigned char>(zhe[0])));
  w.draw(3, 1, cell(0xB0));  // ░, narrow even here
  w.move_to(5, 2);
  EXPECT_EQ(w.take(), "a ж░ \x1b[2;9H");
}

// The probe from column 1 of the cursor's row: nothing saved or restored, no wrap possible, and
// only the glyph's own two columns erased.
TEST(TerminalWriter, WidthProbe) {
  TerminalWriter w(80, 25);
  w.place(1, 5);
  w.probe_width();
  EXPECT_EQ(w.take(), "\r\xD0\x96\x1b[6n\r\x1b[2X");
  w.move_to(1, 5);
  EXPECT_EQ(w.take(), "");  // the cursor is back where it was
}

// ESC 7 and ESC 8, in octal: a hex escape would swallow the digit.
constexpr std::string_view kSave = "\0337";
constexpr std::string_view kRestore = "\0338";

// The row below a screen of 10 x 4 (a terminal of five rows): each part between ESC 7 and ESC 8,
// the text in the default colours, never reaching the last column.
TEST(TerminalWriter, KeptRowIsSaidBetweenSaveAndRestore) {
  TerminalWriter w(10, 4);
  const std::string cut =
      std::string(kSave) + "\x1b[5;1H\x1b[0mabcdefghi\x1b[K" + std::string(kRestore);
  EXPECT_EQ(w.row_text("abcdefghijkl"), cut);
  EXPECT_EQ(w.keep_row("abcdefghijkl"), std::string(kSave) + "\x1b[r" + std::string(kRestore) +
                                            "\n\x1b[A" + std::string(kSave) + "\x1b[1;4r" +
                                            cut.substr(kSave.size()));
  EXPECT_EQ(w.free_row(),
            std::string(kSave) + "\x1b[r\x1b[5;1H\x1b[0m\x1b[K" + std::string(kRestore));
  EXPECT_EQ(w.full_region(), std::string(kSave) + "\x1b[r" + std::string(kRestore));
}

// What the row shows of a text: its glyphs (controls as the DOS symbols, never as controls),
// as many as fit before the last column, two columns a cell on a terminal that draws them wide.
TEST(TerminalWriter, KeptRowTextIsCutBeforeTheLastColumn) {
  struct Case {
    int columns;
    bool wide;
    const char* text;  // UTF-8
    const char* shown;
  };
  const Case cases[] = {
      {10, false, "", ""},
      {10, false, "обезательно -> обязательно", "обезатель"},
      {10, false, "123456789", "123456789"},
      {10, false, "\a\b\n\r\x1b", "•◘◙♪←"},
      {1, false, "abc", ""},
      {2, false, "abc", "a"},
      {10, true, "кот -> кит", "кот  "},
      {12, true, "a b ж", "a   b   ж"},
      {11, true, "абвгдеж", "абвгд"},
      {9, true, "абвгдеж", "абвг"},
  };
  for (const Case& c : cases) {
    TerminalWriter w(c.columns, 4);
    w.set_double_width(c.wide);
    EXPECT_EQ(w.row_text(cp866_from_utf8(c.text)),
              std::string(kSave) + "\x1b[5;1H\x1b[0m" + c.shown + "\x1b[K" + std::string(kRestore))
        << c.columns << (c.wide ? " wide: " : ": ") << c.text;
  }
}

}  // namespace
}  // namespace sc
