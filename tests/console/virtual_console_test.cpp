/*
 * Runs scripted sessions against an in-memory console and checks what they leave behind. Each test
 * builds its own console, so nothing carries over between tests. Keys are queued with type()
 * before they are read, since reading past the last one yields an end or error result. Output
 * calls then change the cells, the cursor and the recorded streams, which the expectations read
 * back.
 */
#include "console/virtual_console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/cp866.h"

namespace sc {
namespace {

// What textcolor(4) and textcolor(7) give while the background is still the default, so whole
// cells and attributes can be compared.
constexpr Attr kRed{4, Attr::kDefault, false};
constexpr Attr kGrey{7, Attr::kDefault, false};

TEST(VirtualConsole, GetcheEchoesEachKeyAsPutch) {
  VirtualConsole con(10, 3);
  con.type(cp866_from_utf8("кот"));
  // The order matters: the carriage return brings the cursor from column 4 to column 1, where the
  // backspace has no room to move.
  con.type("\r\b\n");
  std::string got;
  for (int i = 0; i < 6; ++i) {
    const Key key = con.getche();
    ASSERT_EQ(key.kind, Key::Kind::byte);
    got += static_cast<char>(key.byte);
  }
  EXPECT_EQ(got, cp866_from_utf8("кот") + "\r\b\n");
  // row() drops trailing blanks, so three letters on a ten-column row equal a three-character
  // string.
  EXPECT_EQ(con.row(1), cp866_from_utf8("кот"));
  EXPECT_EQ(con.wherex(), 1);  // Enter went to column 1, backspace stayed, line feed went down
  EXPECT_EQ(con.wherey(), 2);
  EXPECT_EQ(con.keys_left(), 0u);
}

TEST(VirtualConsole, ExtendedKeyEchoesItsZeroByteAsABlank) {
  VirtualConsole con(10, 3);
  // The length is given because a string built from the bare literal would stop at the NUL.
  con.type(std::string("\0H", 2));
  EXPECT_EQ(con.getche().byte, 0);
  EXPECT_EQ(con.getche().byte, 'H');
  EXPECT_EQ(con.cell(1, 1).ch, 0);
  EXPECT_EQ(con.cell(2, 1).ch, 'H');
  EXPECT_EQ(con.wherex(), 3);
}

TEST(VirtualConsole, KeysRunningOutEndTheInput) {
  VirtualConsole con;
  con.type("a");
  EXPECT_EQ(con.getche().kind, Key::Kind::byte);
  EXPECT_EQ(con.getche().kind, Key::Kind::end_of_input);
  // The end is lasting: a further read reports it again.
  EXPECT_EQ(con.getche().kind, Key::Kind::end_of_input);
  EXPECT_EQ(con.wherex(), 2);  // nothing echoed for the end
}

TEST(VirtualConsole, FailedReadsAfterTheKeys) {
  VirtualConsole con;
  con.type("a");
  // The failure takes the place of the end of input, not of keys already queued.
  con.fail_reads();
  EXPECT_EQ(con.getche().byte, 'a');
  EXPECT_EQ(con.getche().kind, Key::Kind::read_error);
}

TEST(VirtualConsole, DelaysAreRecordedNotSlept) {
  VirtualConsole con;
  con.delay(500);
  con.delay(5000);
  con.delay(0);
  EXPECT_EQ(con.delays(), (std::vector<int>{500, 5000, 0}));
}

TEST(VirtualConsole, CprintfDrawsInTheTextAttributeWithoutCarriageReturn) {
  VirtualConsole con(10, 3);
  con.textcolor(4);
  con.cprintf("%s %d\n", "ab", 7);
  EXPECT_EQ(con.row(1), "ab 7");
  EXPECT_EQ(con.cell(1, 1), (Cell{'a', kRed}));
  EXPECT_EQ(con.cell(4, 1), (Cell{'7', kRed}));
  // Four characters leave the cursor in column 5, and cprintf's line feed changes only the row.
  EXPECT_EQ(con.wherex(), 5);
  EXPECT_EQ(con.wherey(), 2);
  EXPECT_EQ(con.stdout_bytes(), "");
}

TEST(VirtualConsole, PrintfKeepsColoursAndRecordsTheBytes) {
  VirtualConsole con(10, 3);
  con.textcolor(4);
  con.cprintf("abc");
  con.textcolor(7);
  con.gotoxy(1, 1);
  con.printf("%c\b \b", 'X');
  // X replaces the a, then the backspace and blank erase it. The cell stays red although the text
  // colour is now 7.
  EXPECT_EQ(con.cell(1, 1), (Cell{' ', kRed}));
  EXPECT_EQ(con.wherex(), 1);
  con.printf("\n");
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 2);
  EXPECT_EQ(con.stdout_bytes(), "X\b \b\n");
  EXPECT_EQ(con.attribute(), kGrey);
}

TEST(VirtualConsole, LongFormattedOutputIsCutNotOverrun) {
  VirtualConsole con(80, 25);
  const std::string text(3000, 'x');
  con.printf("%s", text.c_str());
  // The bounds are loose so that the exact cut length is not fixed here.
  EXPECT_GT(con.stdout_bytes().size(), 500u);
  EXPECT_LT(con.stdout_bytes().size(), text.size());
}

TEST(VirtualConsole, PerrorGoesToStandardErrorAndTheScreen) {
  // The report must fit on one row to be compared whole: its prefix takes 14 of the 40 columns.
  VirtualConsole con(40, 3);
  con.textcolor(4);
  con.cprintf("ab");
  con.gotoxy(1, 1);
  con.perror("Fseek failed", EIO);
  const std::string report = std::string("Fseek failed: ") + std::strerror(EIO);
  EXPECT_EQ(con.stderr_bytes(), report + "\n");
  EXPECT_EQ(con.row(1), report);
  EXPECT_EQ(con.cell(1, 1).attr, kRed);  // drawn as standard output: colours stay
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 2);
  EXPECT_EQ(con.stdout_bytes(), "");
}

TEST(VirtualConsole, BellsAreCounted) {
  VirtualConsole con;
  con.putch(7);
  con.cprintf("\a\a");
  EXPECT_EQ(con.bells(), 3);
  EXPECT_EQ(con.wherex(), 1);
}

TEST(VirtualConsole, PlaceCursorAndGotoxy) {
  VirtualConsole con(10, 3);
  con.place_cursor(1, 3);
  EXPECT_EQ(con.wherey(), 3);
  // Row 0 is off the screen, so the whole move is dropped; clamping would have given column 5.
  con.gotoxy(5, 0);
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 3);
  con.place_cursor(11, 1);
  EXPECT_EQ(con.wherex(), 1);
  con.gotoxy(10, 1);
  EXPECT_EQ(con.wherex(), 10);
  EXPECT_EQ(con.width(), 10);
  EXPECT_EQ(con.height(), 3);
}

TEST(VirtualConsole, CtrlJOnTheLastRowScrollsAndKeepsTheCursor) {
  VirtualConsole con(10, 3);
  con.cprintf("top");
  con.place_cursor(4, 3);
  con.type("\n");
  con.getche();
  EXPECT_EQ(con.wherex(), 4);
  EXPECT_EQ(con.wherey(), 3);
  // The scroll moved "top" off the screen, and the blank second row took its place.
  EXPECT_EQ(con.row(1), "");
}

// Kept, the bottom row is not the screen's: the screen is a row lower and the row's text is cut
// as a terminal shows it, before the last column.
TEST(VirtualConsole, KeptRowIsBelowTheScreen) {
  VirtualConsole con(10, 5, BottomRow::kept);
  EXPECT_TRUE(con.has_row());
  EXPECT_EQ(con.height(), 4);
  EXPECT_EQ(con.rows_shown(), 0);
  EXPECT_EQ(con.kept_row(), "");
  con.show_row("abcdefghijkl");
  EXPECT_EQ(con.kept_row(), "abcdefghi");
  con.show_row("");
  EXPECT_EQ(con.kept_row(), "");
  // Showing an empty text counts as well.
  EXPECT_EQ(con.rows_shown(), 2);
  // Line feeds on the screen's last row scroll the screen, never the row.
  con.place_cursor(1, 4);
  con.putch('\n');
  EXPECT_EQ(con.wherey(), 4);
}

TEST(VirtualConsole, NoRowIsKeptUnlessAskedOrOnFewerThanThreeRows) {
  // The first console has enough rows but does not ask; the other two ask but are too low, so all
  // their rows stay with the screen.
  for (const auto& [rows, bottom] : {std::pair{5, BottomRow::screen}, std::pair{2, BottomRow::kept},
                                     std::pair{1, BottomRow::kept}}) {
    VirtualConsole con(10, rows, bottom);
    EXPECT_FALSE(con.has_row()) << rows;
    EXPECT_EQ(con.height(), rows);
    con.show_row("text");
    EXPECT_EQ(con.kept_row(), "");
    EXPECT_EQ(con.rows_shown(), 0);
  }
}

}  // namespace
}  // namespace sc
