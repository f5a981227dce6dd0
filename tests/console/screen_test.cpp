/*
 * Drives a screen model by feeding it bytes one at a time through put, tagged as console or
 * standard output, then reads back the cursor, the cells and the current text attribute.
 * Coordinates are one-based with the column first, so (1, 1) is the top left cell. A table of
 * cases covers cursor movement and wrapping from a shared, pre-filled grid. The tests after it
 * cover colours, the change record that put returns, resizing, shifting and size limits.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace sc {
namespace {

constexpr Attr kDefault{};
// Foreground 4 on the default background without blink, which is what textcolor(4) gives on a
// fresh screen.
constexpr Attr kRed{4, Attr::kDefault, false};
constexpr Attr kGrey{7, Attr::kDefault, false};

// A 4 x 3 screen holding "abcd" / "efgh" / "ijk " (the last cell stays blank: writing it would
// scroll).
Screen filled() {
  Screen screen(4, 3);
  // No newlines are needed, because drawing in column 4 wraps to the next row. After eleven
  // characters the cursor rests at (4, 3).
  for (const char c : std::string("abcdefghijk"))
    screen.put(static_cast<unsigned char>(c), Stream::console);
  return screen;
}

// Trailing blanks are kept, so an expected string must be padded to the full screen width.
std::string row(const Screen& screen, int y) {
  std::string text;
  for (int x = 1; x <= screen.width(); ++x)
    text += static_cast<char>(screen.cell(x, y).ch);
  return text;
}

// Drops the change record from each put; a test that needs it has to call put itself.
void write(Screen& screen, std::string_view bytes, Stream stream) {
  for (const char c : bytes)
    screen.put(static_cast<unsigned char>(c), stream);
}

// The cursor starts at (x0, y0) and must end at (x, y) once the bytes are written; rows lists the
// expected grid from top to bottom.
struct MoveCase {
  const char* name;
  Stream stream;
  int x0, y0;
  // Held as std::string so that a case can include a NUL byte by giving the length explicitly.
  std::string bytes;
  int x, y;
  std::array<std::string, 3> rows;
};

class ScreenMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(ScreenMoves, CursorAndCells) {
  const MoveCase& c = GetParam();
  Screen screen = filled();
  // Asserted rather than expected: a refused move would leave the cursor at (4, 3) and make the
  // later checks meaningless.
  ASSERT_TRUE(screen.gotoxy(c.x0, c.y0));
  write(screen, c.bytes, c.stream);
  EXPECT_EQ(screen.x(), c.x);
  EXPECT_EQ(screen.y(), c.y);
  for (int y = 1; y <= 3; ++y)
    EXPECT_EQ(row(screen, y), c.rows[y - 1]) << "row " << y;
}

constexpr Stream kCon = Stream::console;
constexpr Stream kOut = Stream::standard_output;

// The streams differ on "\n": from (3, 1) the console goes to (3, 2), while standard output goes
// to (1, 2). Wrapping happens as soon as the last column is drawn. In WrapOnLastRowScrolls, X and
// Y fill (3, 3) and (4, 3), the grid scrolls, and Z lands at (1, 3) on the new row, leaving the
// cursor at (2, 3).
INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenMoves,
    testing::Values(
        MoveCase{"BackspaceAtColumnOneStays", kCon, 1, 2, "\b", 1, 2, {"abcd", "efgh", "ijk "}},
        MoveCase{"BackspaceErasesNothing", kCon, 3, 2, "\b\b", 1, 2, {"abcd", "efgh", "ijk "}},
        MoveCase{
            "BackspacesStopAtColumnOne", kCon, 2, 2, "\b\b\bX", 2, 2, {"abcd", "Xfgh", "ijk "}},
        MoveCase{"LineFeedKeepsTheColumn", kCon, 3, 1, "\n", 3, 2, {"abcd", "efgh", "ijk "}},
        MoveCase{"LineFeedOnLastRowScrolls", kCon, 3, 3, "\n", 3, 3, {"efgh", "ijk ", "    "}},
        MoveCase{"CarriageReturn", kCon, 3, 2, "\r", 1, 2, {"abcd", "efgh", "ijk "}},
        MoveCase{"BellMovesNothing", kCon, 2, 2, "\a", 2, 2, {"abcd", "efgh", "ijk "}},
        MoveCase{"DrawnAndAdvanced", kCon, 2, 2, "XY", 4, 2, {"abcd", "eXYh", "ijk "}},
        MoveCase{"WrapPastLastColumn", kCon, 3, 1, "XYZ", 2, 2, {"abXY", "Zfgh", "ijk "}},
        MoveCase{"LastColumnWrapsAtOnce", kCon, 4, 1, "X", 1, 2, {"abcX", "efgh", "ijk "}},
        MoveCase{"LastCellOfLastRowScrolls", kCon, 4, 3, "Z", 1, 3, {"efgh", "ijkZ", "    "}},
        MoveCase{"WrapOnLastRowScrolls", kCon, 3, 3, "XYZ", 2, 3, {"efgh", "ijXY", "Z   "}},
        MoveCase{"OtherControlsAreDrawn",
                 kCon,
                 1,
                 1,
                 std::string("\t\x1b\0", 3),
                 4,
                 1,
                 {std::string("\t\x1b\0d", 4), "efgh", "ijk "}},
        MoveCase{"StdoutNewlineIsCrLf", kOut, 3, 1, "\n", 1, 2, {"abcd", "efgh", "ijk "}},
        MoveCase{"StdoutNewlineOnLastRowScrolls", kOut, 3, 3, "\n", 1, 3, {"efgh", "ijk ", "    "}},
        MoveCase{"StdoutBackspaceAtColumnOne", kOut, 1, 2, "\b", 1, 2, {"abcd", "efgh", "ijk "}},
        MoveCase{"StdoutSpaceBackspaceBlanks", kOut, 2, 2, " \b", 2, 2, {"abcd", "e gh", "ijk "}},
        MoveCase{"StdoutWrapsAndScrolls", kOut, 4, 3, "XY", 2, 3, {"efgh", "ijkX", "Y   "}},
        MoveCase{"StdoutCarriageReturn", kOut, 3, 1, "\r", 1, 1, {"abcd", "efgh", "ijk "}}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(Screen, StartsBlankAtTopLeftInDefaultColours) {
  const Screen screen(80, 25);
  EXPECT_EQ(screen.x(), 1);
  EXPECT_EQ(screen.y(), 1);
  EXPECT_EQ(screen.attribute(), kDefault);
  EXPECT_EQ(screen.cell(80, 25), (Cell{' ', kDefault}));
  // Reading outside the grid yields a default blank instead of failing.
  EXPECT_EQ(screen.cell(81, 1), (Cell{' ', kDefault}));
  EXPECT_EQ(screen.cell(0, 0), (Cell{' ', kDefault}));
}

TEST(Screen, GotoxyOffTheScreenDoesNothing) {
  struct Case {
    int x, y;
    bool moves;
  };
  const Case cases[] = {{1, 1, true},  {4, 3, true},  {0, 1, false},   {1, 0, false},
                        {5, 1, false}, {1, 4, false}, {-1, -1, false}, {0, 0, false}};
  for (const auto& c : cases) {
    Screen screen(4, 3);
    // No case targets (2, 2), so a refused move can be told apart from a successful one.
    screen.gotoxy(2, 2);
    EXPECT_EQ(screen.gotoxy(c.x, c.y), c.moves) << c.x << "," << c.y;
    EXPECT_EQ(screen.x(), c.moves ? c.x : 2) << c.x << "," << c.y;
    EXPECT_EQ(screen.y(), c.moves ? c.y : 2) << c.x << "," << c.y;
  }
}

TEST(Screen, TextcolorSetsForegroundAndBlinkKeepsBackground) {
  struct Case {
    int c;
    unsigned char fg;
    bool blink;
  };
  // The low four bits give the foreground and 0x80 gives blink, while bits 0x70 are ignored: 0xF7
  // becomes foreground 7 with blink, and 0x74 becomes plain 4.
  const Case cases[] = {{4, 4, false},    {7, 7, false},   {0, 0, false},
                        {15, 15, false},  {0x84, 4, true}, {0x8F, 15, true},
                        {0x74, 4, false}, {0xF7, 7, true}, {0x1C, 12, false}};
  for (const auto& c : cases) {
    Screen screen(4, 3);
    screen.textcolor(c.c);
    EXPECT_EQ(screen.attribute(), (Attr{c.fg, Attr::kDefault, c.blink})) << c.c;
    // Background 6 must survive the next textcolor call, which replaces only the foreground and
    // blink.
    screen.set_attribute(Attr{1, 6, false});
    screen.textcolor(c.c);
    EXPECT_EQ(screen.attribute(), (Attr{c.fg, 6, c.blink})) << c.c;
  }
}

TEST(Screen, ConsoleDrawsInTheTextAttribute) {
  Screen screen(4, 3);
  screen.textcolor(4);
  write(screen, "ab", kCon);
  screen.textcolor(7);
  write(screen, "c", kCon);
  EXPECT_EQ(screen.cell(1, 1), (Cell{'a', kRed}));
  EXPECT_EQ(screen.cell(2, 1), (Cell{'b', kRed}));
  EXPECT_EQ(screen.cell(3, 1), (Cell{'c', kGrey}));
  EXPECT_EQ(screen.cell(4, 1), (Cell{' ', kDefault}));
}

TEST(Screen, StandardOutputKeepsEachCellsColours) {
  Screen screen(4, 3);
  screen.textcolor(4);
  write(screen, "ab", kCon);
  screen.textcolor(7);
  screen.gotoxy(1, 1);
  // X and Y overwrite red cells and stay red although the text attribute is now grey; Z lands on
  // an untouched cell and keeps the default colours.
  write(screen, "XYZ", kOut);
  EXPECT_EQ(screen.cell(1, 1), (Cell{'X', kRed}));
  EXPECT_EQ(screen.cell(2, 1), (Cell{'Y', kRed}));
  EXPECT_EQ(screen.cell(3, 1), (Cell{'Z', kDefault}));
  // And the other way round: red text attribute, grey cells.
  screen.gotoxy(1, 2);
  write(screen, "gg", kCon);
  screen.textcolor(4);
  screen.gotoxy(1, 2);
  write(screen, " \b", kOut);
  EXPECT_EQ(screen.cell(1, 2), (Cell{' ', kGrey}));
  EXPECT_EQ(screen.cell(2, 2), (Cell{'g', kGrey}));
}

// The fill for a new bottom row comes from the text attribute on both streams, even though
// standard output otherwise leaves cell colours alone.
TEST(Screen, ScrolledInRowIsBlankInTheTextAttribute) {
  for (const Stream stream : {kCon, kOut}) {
    Screen screen(4, 3);
    screen.textcolor(2);
    write(screen, "ab", kCon);
    screen.textcolor(4);
    screen.gotoxy(2, 3);
    write(screen, "\n", stream);
    // This is the old, untouched row 3 moved up, so it keeps the default colours; only the new row
    // 3 is red.
    EXPECT_EQ(screen.cell(1, 2), (Cell{' ', kDefault}));
    for (int x = 1; x <= 4; ++x)
      EXPECT_EQ(screen.cell(x, 3), (Cell{' ', kRed})) << x;
    EXPECT_EQ(screen.cell(1, 1), (Cell{' ', kDefault}));  // "ab" scrolled off
  }
}

TEST(Screen, ChangeReportsWhatWasDrawnBeforeTheScroll) {
  Screen screen(4, 3);
  screen.textcolor(4);
  screen.gotoxy(4, 3);
  // The position is where Z was drawn, (4, 3), although the scroll has moved that cell to (4, 2)
  // by the time put returns.
  const Change drawn = screen.put('Z', kCon);
  EXPECT_FALSE(drawn.bell);
  EXPECT_EQ(drawn.drawn_x, 4);
  EXPECT_EQ(drawn.drawn_y, 3);
  EXPECT_EQ(drawn.drawn, (Cell{'Z', kRed}));
  EXPECT_TRUE(drawn.scrolled);
  EXPECT_EQ(screen.cell(4, 2), (Cell{'Z', kRed}));

  const Change bell = screen.put(7, kCon);
  EXPECT_TRUE(bell.bell);
  // Columns start at 1, so a drawn_x of 0 means that nothing was drawn.
  EXPECT_EQ(bell.drawn_x, 0);
  EXPECT_FALSE(bell.scrolled);

  const Change move = screen.put(8, kCon);
  EXPECT_FALSE(move.bell || move.scrolled || move.drawn_x != 0);
}

TEST(Screen, ResizeKeepsCellsInsideAndClampsTheCursor) {
  Screen screen = filled();
  screen.gotoxy(4, 3);
  screen.resize(2, 2);
  EXPECT_EQ(screen.width(), 2);
  EXPECT_EQ(screen.height(), 2);
  EXPECT_EQ(row(screen, 1), "ab");
  EXPECT_EQ(row(screen, 2), "ef");
  EXPECT_EQ(screen.x(), 2);
  EXPECT_EQ(screen.y(), 2);
  screen.textcolor(4);
  // Growing does not bring back the cells cut off by the shrink, and the added cells are blank in
  // the default colours, not in the red text attribute.
  screen.resize(5, 3);
  EXPECT_EQ(row(screen, 1), "ab   ");
  EXPECT_EQ(row(screen, 3), "     ");
  EXPECT_EQ(screen.cell(5, 3), (Cell{' ', kDefault}));
  EXPECT_EQ(screen.attribute(), kRed);
  EXPECT_EQ(screen.x(), 2);
}

// A late cursor report moves everything drawn since by the model's error.
TEST(Screen, ShiftMovesCellsAndKeepsTheCursor) {
  Screen screen = filled();
  screen.gotoxy(2, 2);
  // Each cell moves one column right and one row up: "e" goes from (1, 2) to (2, 1), while "h"
  // would land in column 5 and is dropped.
  screen.shift(1, -1);
  EXPECT_EQ(row(screen, 1), " efg");
  EXPECT_EQ(row(screen, 2), " ijk");
  EXPECT_EQ(row(screen, 3), "    ");
  EXPECT_EQ(screen.cell(1, 1), (Cell{' ', kDefault}));
  EXPECT_EQ(screen.x(), 2);
  EXPECT_EQ(screen.y(), 2);
  // An offset larger than the grid pushes out all the cells and leaves it blank.
  screen.shift(-9, 9);
  EXPECT_EQ(row(screen, 1), "    ");
  EXPECT_EQ(row(screen, 3), "    ");
}

TEST(Screen, DegenerateSizesStayUsable) {
  Screen screen(0, -3);
  EXPECT_EQ(screen.width(), 1);
  EXPECT_EQ(screen.height(), 1);
  // On a 1 x 1 screen each letter fills the last cell and scrolls away at once, so the cell ends
  // up blank.
  write(screen, "abc\n\b\r", kCon);
  EXPECT_EQ(screen.x(), 1);
  EXPECT_EQ(screen.y(), 1);
  EXPECT_EQ(screen.cell(1, 1).ch, ' ');
}

// A terminal may report up to 65535 x 65535; the model stays within 16-bit cursor positions.
TEST(Screen, HugeSizesAreCapped) {
  Screen screen(65535, 70000);
  EXPECT_EQ(screen.width(), 4096);
  EXPECT_EQ(screen.height(), 4096);
  // Width and height are capped separately, so an oversized width leaves the height of 2 as
  // requested.
  screen.resize(100000, 2);
  EXPECT_EQ(screen.width(), 4096);
  EXPECT_EQ(screen.height(), 2);
  EXPECT_TRUE(screen.gotoxy(4096, 2));
  EXPECT_FALSE(screen.gotoxy(4097, 2));
}

}  // namespace
}  // namespace sc
