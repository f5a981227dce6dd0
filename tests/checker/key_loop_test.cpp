// The full checker's key loop and word check, driven by key scripts on the virtual console.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checker/checker.h"
#include "tests/checker/checker_fixture.h"

namespace sc::test {
namespace {

using namespace std::string_literals;

// cat, box and help are found through roots too (cats, boxes, helpful); dog is not in it.
constexpr std::string_view kDict =
    "cat box help кот дом Мир zebra\nabcdefghijklmnopqrstuvwxyzabc\n";
// With its delimiter, a 29-letter word takes exactly 30 bytes. This one is in kDict; kB29 is the
// same run of letters shifted by one and is not, so the pair tests a hit and a miss at the same
// length.
const std::string kA29 = "abcdefghijklmnopqrstuvwxyzabc";
const std::string kB29 = "bcdefghijklmnopqrstuvwxyzabcd";

// One run of the key loop: the keys to feed it and everything that must hold once it returns. The
// cases use designated initializers, so a new field has to be named in declaration order, and its
// default should suit the cases that leave it out.
struct Script {
  std::string name;
  std::string keys;  // UTF-8; control bytes as they are
  // Rows not listed here must be blank, so stray output elsewhere on the screen fails the case as
  // well.
  std::vector<Row> screen;
  // Column and row of the cursor after the loop, both counted from 1. After "cat " on row 3 the
  // word and its blank fill columns 1 to 4, which leaves the cursor at (5, 3).
  int cx = 0;
  int cy = 0;
  // Every delay asked for, in milliseconds and in order. A looked-up word adds 500; the found word
  // that brings the counter down to 0 adds 5000 before its own 500.
  std::vector<int> delays;
  // The state's counter at the end. A word not found sets it to 3 and a found one takes 1 off, so
  // "dog cat cat cat " goes 3, 2, 1, 0, while a lone "cat " ends at -1 and gets no long pause.
  std::int16_t count = 0;
  int status = kExitEndOfInput;
  int width = 80;
  std::optional<int> start_row{};  // where the cursor stands before start-up
  bool read_error = false;         // the keys end in a read error instead of the end of input
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Script. It keeps messages to the case's name instead of a dump of the struct's bytes.
void PrintTo(const Script& s, std::ostream* os) {
  *os << s.name;
}

// Builds the fixed cases first, then adds two for each punctuation delimiter. Names must be unique
// across both groups because they become the test names.
std::vector<Script> scripts() {
  // The 30-key cases rest on the word buffer starting over when it is full. After thirty b's, "cat
  // " is looked up as "cat" alone and all 34 cells stay light grey. A blank as the 31st key
  // therefore ends an empty word: only column 31 turns red, and the counter goes to 3.
  std::vector<Script> v = {
      {.name = "found",
       .keys = "cat ",
       .screen = {{3, "cat", "gggg"}},
       .cx = 5,
       .cy = 3,
       .delays = {500},
       .count = -1},
      {.name = "found_by_root",
       .keys = "cats ",
       .screen = {{3, "cats", "ggggg"}},
       .cx = 6,
       .cy = 3,
       .delays = {500},
       .count = -1},
      {.name = "not_found",
       .keys = "dog ",
       .screen = {{3, "dog", "rrrr"}},
       .cx = 5,
       .cy = 3,
       .delays = {500},
       .count = 3},
      {.name = "enter_not_found",
       .keys = "dog\r",
       .screen = {{3, "dog", "rrrrd"}},
       .cx = 1,
       .cy = 4,
       .delays = {500},
       .count = 3},
      {.name = "enter_found",
       .keys = "cat\r",
       .screen = {{3, "cat", "gggd"}},
       .cx = 1,
       .cy = 4,
       .delays = {500},
       .count = -1},
      {.name = "enter_then_next_line",
       .keys = "dog\rcat ",
       .screen = {{3, "dog", "rrrr"}, {4, "cat", "gggg"}},
       .cx = 5,
       .cy = 4,
       .delays = {500, 500},
       .count = 2},
      {.name = "empty_word_after_punctuation_and_space",
       .keys = "cat. ",
       .screen = {{3, "cat.", "ggggr"}},
       .cx = 6,
       .cy = 3,
       .delays = {500, 500},
       .count = 3},
      {.name = "empty_word_after_two_dots",
       .keys = "cat..",
       .screen = {{3, "cat. .", "ggggrd"}},
       .cx = 7,
       .cy = 3,
       .delays = {500, 500},
       .count = 3},
      {.name = "empty_word_after_two_spaces",
       .keys = "dog  ",
       .screen = {{3, "dog", "rrrrr"}},
       .cx = 6,
       .cy = 3,
       .delays = {500, 500},
       .count = 3},
      {.name = "enter_on_empty_line",
       .keys = "\r",
       .screen = {{3, "", "rd"}},
       .cx = 1,
       .cy = 4,
       .delays = {500},
       .count = 3},
      {.name = "enter_after_space",
       .keys = "cat \r",
       .screen = {{3, "cat", "ggggrd"}},
       .cx = 1,
       .cy = 4,
       .delays = {500, 500},
       .count = 3},
      {.name = "enter_after_enter",
       .keys = "cat\r\r",
       .screen = {{3, "cat", "gggd"}, {4, "", "rd"}},
       .cx = 1,
       .cy = 5,
       .delays = {500, 500},
       .count = 3},
      // The backspace blanks the previous word's delimiter and the next word starts there.
      {.name = "backspace_first_key",
       .keys = "cat \bdog ",
       .screen = {{3, "catdog", "gggrrrr"}},
       .cx = 8,
       .cy = 3,
       .delays = {500, 500},
       .count = 3},
      {.name = "backspace_first_key_in_column_1",
       .keys = "\bcat ",
       .screen = {{3, "cat", "gggg"}},
       .cx = 5,
       .cy = 3,
       .delays = {500},
       .count = -1},
      {.name = "backspace_mid_word",
       .keys = "cax\bt ",
       .screen = {{3, "cat", "gggg"}},
       .cx = 5,
       .cy = 3,
       .delays = {500},
       .count = -1},
      {.name = "two_backspaces_mid_word",
       .keys = "catx\b\bt ",
       .screen = {{3, "cat", "gggg"}},
       .cx = 5,
       .cy = 3,
       .delays = {500},
       .count = -1},
      {.name = "line_feed_first",
       .keys = "\ncat ",
       .screen = {{3, "cat", "gggg"}},
       .cx = 5,
       .cy = 3,
       .delays = {500},
       .count = -1},
      {.name = "line_feed_first_mid_row",
       .keys = "cat \ndog ",
       .screen = {{3, "cat dog", "ggggrrrr"}},
       .cx = 9,
       .cy = 3,
       .delays = {500, 500},
       .count = 3},
      // The echo scrolls the screen; the cursor follows the typed line up.
      {.name = "line_feed_first_on_last_row",
       .keys = "cat \ndog ",
       .screen = {{24, "cat dog", "ggggrrrr"}},
       .cx = 9,
       .cy = 24,
       .delays = {500, 500},
       .count = 3,
       .start_row = 23},
      // Stored as a letter: the word is not looked up.
      {.name = "line_feed_after_letters",
       .keys = "ca\nt ",
       .screen = {{3, "ca", "ggd"}, {4, "  t", "ddgg"}},
       .cx = 5,
       .cy = 4,
       .delays = {500},
       .count = 0},
      {.name = "f1_after_letters",
       .keys = "dog\0;"s,
       .screen = {{3, "dog\0;"s, "gggggd"}},
       .cx = 6,
       .cy = 3,
       .delays = {500},
       .count = 0},
      {.name = "alt_d",
       .keys = "dog \0 cat "s,
       .screen = {{3, "dog \0 cat"s, "rrrrgggggg"}},
       .cx = 11,
       .cy = 3,
       .delays = {500, 500, 500},
       .count = 2},
      {.name = "ctrl_2",
       .keys = "cat ca\0\3"s,
       .screen = {{3, "cat ca\0\3"s, "gggggggg"}},
       .cx = 9,
       .cy = 3,
       .delays = {500},
       .count = -1,
       .status = kExitCtrlC},
      {.name = "29_letters_found",
       .keys = kA29 + " ",
       .screen = {{3, kA29, std::string(30, 'g') + "d"}},
       .cx = 31,
       .cy = 3,
       .delays = {500},
       .count = -1},
      {.name = "29_letters_not_found",
       .keys = kB29 + " ",
       .screen = {{3, kB29, std::string(30, 'r') + "d"}},
       .cx = 31,
       .cy = 3,
       .delays = {500},
       .count = 3},
      {.name = "30_keys_wrap",
       .keys = std::string(30, 'b') + "cat ",
       .screen = {{3, std::string(30, 'b') + "cat", std::string(34, 'g')}},
       .cx = 35,
       .cy = 3,
       .delays = {500},
       .count = -1},
      {.name = "delimiter_as_31st_key",
       .keys = std::string(30, 'b') + " ",
       .screen = {{3, std::string(30, 'b'), std::string(30, 'g') + "r"}},
       .cx = 32,
       .cy = 3,
       .delays = {500},
       .count = 3},
      {.name = "third_found_word_pauses",
       .keys = "dog cat cat cat ",
       .screen = {{3, "dog cat cat cat", "rrrrgggggggggggg"}},
       .cx = 17,
       .cy = 3,
       .delays = {500, 500, 500, 5000, 500},
       .count = 0},
      {.name = "miss_in_between_restarts_count",
       .keys = "dog cat cat dog cat cat cat cat ",
       .screen = {{3, "dog cat cat dog cat cat cat cat", "rrrrggggggggrrrrgggggggggggggggg"}},
       .cx = 33,
       .cy = 3,
       .delays = {500, 500, 500, 500, 500, 500, 5000, 500, 500},
       .count = -1},
      {.name = "capital_cyrillic_found",
       .keys = "Кот КОТ ",
       .screen = {{3, "Кот КОТ", "gggggggg"}},
       .cx = 9,
       .cy = 3,
       .delays = {500, 500},
       .count = -2},
      {.name = "capital_latin_not_found",
       .keys = "Cat ",
       .screen = {{3, "Cat", "rrrr"}},
       .cx = 5,
       .cy = 3,
       .delays = {500},
       .count = 3},
      {.name = "capital_cyrillic_in_dictionary_never_matches",
       .keys = "Мир мир ",
       .screen = {{3, "Мир мир", "rrrrrrrr"}},
       .cx = 9,
       .cy = 3,
       .delays = {500, 500},
       .count = 3},
      // The back-steps stop at column 1 of the row the cursor is on.
      {.name = "wrapped_word_rewritten_from_column_1",
       .keys = "cat dogdogdo ",
       .screen = {{3, "cat dogdog", "gggggggggg"}, {4, "dogdogdo", "rrrrrrrrrd"}},
       .cx = 10,
       .cy = 4,
       .delays = {500, 500},
       .count = 3,
       .width = 10},
      {.name = "ctrl_c_mid_word",
       .keys = "cat do\3",
       .screen = {{3, "cat do\3", "ggggggg"}},
       .cx = 8,
       .cy = 3,
       .delays = {500},
       .count = -1,
       .status = kExitCtrlC},
      {.name = "end_of_input_mid_word",
       .keys = "cat do",
       .screen = {{3, "cat do", "gggggg"}},
       .cx = 7,
       .cy = 3,
       .delays = {500},
       .count = -1,
       .status = kExitEndOfInput},
      {.name = "read_error_mid_word",
       .keys = "cat do",
       .screen = {{3, "cat do", "gggggg"}},
       .cx = 7,
       .cy = 3,
       .delays = {500},
       .count = -1,
       .status = kExitReadError,
       .read_error = true},
  };
  // Every punctuation delimiter: a red word, a blank, the punctuation one column further right
  // in the colours that cell already had; a found word stays as typed.
  for (const char p : std::string_view(".,!?`:;*()-")) {
    // Test names may hold only letters, digits and underscores, so the character's decimal code
    // stands in for it: '.' gives punctuation_46_not_found.
    const std::string tag = std::to_string(static_cast<int>(p));
    // The red word and blank take columns 1 to 4, the punctuation lands in column 5 and the cursor
    // ends in column 6. The two trailing 'd's check columns 5 and 6.
    v.push_back({.name = "punctuation_" + tag + "_not_found",
                 .keys = "dog"s + p,
                 .screen = {{3, "dog "s + p, "rrrrdd"}},
                 .cx = 6,
                 .cy = 3,
                 .delays = {500},
                 .count = 3});
    // Nothing moves here: the punctuation stays in column 4, the cursor ends in column 5 and the
    // counter drops from 0 to -1.
    v.push_back({.name = "punctuation_" + tag + "_found",
                 .keys = "cat"s + p,
                 .screen = {{3, "cat"s + p, "ggggd"}},
                 .cx = 5,
                 .cy = 3,
                 .delays = {500},
                 .count = -1});
  }
  return v;
}

// All cases share one data directory, which they only read. Each test opens its own CheckerState
// from it, so the counter and file positions do not carry over from one case to the next.
class KeyLoop : public testing::TestWithParam<Script> {
 protected:
  static void SetUpTestSuite() { data_ = new DataDir(kDict); }
  static void TearDownTestSuite() {
    delete data_;
    // Clearing the pointer leaves no dangling address should the suite be set up again, as happens
    // when tests are repeated.
    data_ = nullptr;
  }
  static DataDir* data_;
};
DataDir* KeyLoop::data_ = nullptr;

// The console is fully prepared before the loop starts: cursor row, then all keys, then the
// optional read error that takes the place of the end of input. key_loop returns its status
// instead of ending the process, so the screen, cursor, delays and counter can be checked
// afterwards.
TEST_P(KeyLoop, Script) {
  const Script& sc = GetParam();
  VirtualConsole con(sc.width, 25);
  if (sc.start_row) con.place_cursor(1, *sc.start_row);
  con.type(cp866(sc.keys));
  if (sc.read_error) con.fail_reads();
  CheckerState st = data_->open();

  EXPECT_EQ(key_loop(st, con, kFullRules), sc.status);

  expect_screen(con, sc.screen);
  EXPECT_EQ(con.wherex(), sc.cx) << dump_screen(con);
  EXPECT_EQ(con.wherey(), sc.cy) << dump_screen(con);
  EXPECT_EQ(con.delays(), sc.delays);
  EXPECT_EQ(st.count, sc.count);
  // Both data files are regular files and can be rewound, so no rewind failure may be reported.
  EXPECT_EQ(con.stderr_bytes(), "");
  // Whatever colour the last word was given, the current drawing colour must be light grey again
  // at the end.
  EXPECT_EQ(con.attribute().fg, 7);
}

// Without pauses: the same screen and counter, and not one delay asked for, where the rules
// would pause 500 ms after each word and 5 s on the third found word after a red one.
TEST(KeyLoopPauses, WithoutPausesNoDelayIsAskedFor) {
  const DataDir data(kDict);
  // Each round makes a new console and state; otherwise the second would inherit the first one's
  // delays and counter.
  for (const Rules& rules : {kFullRules, without_pauses(kFullRules)}) {
    VirtualConsole con;
    con.type(cp866("dog cat cat cat "));
    CheckerState st = data.open();
    EXPECT_EQ(key_loop(st, con, rules), kExitEndOfInput);
    EXPECT_EQ(st.count, 0);
    EXPECT_EQ(con.row(3), "dog cat cat cat");
    if (rules.word_pause_ms == 0) {
      EXPECT_EQ(con.delays(), std::vector<int>{});
    } else {
      // The 5000 belongs to the third "cat", which takes the counter from 1 to 0. The extra
      // parentheses keep the macro from splitting its arguments at the commas inside the braces.
      EXPECT_EQ(con.delays(), (std::vector<int>{500, 500, 500, 5000, 500}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Full, KeyLoop, testing::ValuesIn(scripts()),
                         [](const testing::TestParamInfo<Script>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace sc::test

namespace sc::test {
namespace {

// The array starts zeroed, so a shorter word is followed by a zero byte that ends it. The copy has
// no bound of its own: s must fit in Text.
Text text_of(std::string_view s) {
  Text t{};
  std::copy(s.begin(), s.end(), t.begin());
  return t;
}

// After a red word the kept row shows the word and what is offered for it, until the next red
// word; a found word and an empty word's red blank leave it as it was.
TEST(KeyLoopSuggestions, TheKeptRowShowsTheLastRedWordsSuggestions) {
  const DataDir data(kDict);
  VirtualConsole con(80, 25, BottomRow::kept);
  // Four kinds of word in one script: "dgo" is red, "cat" is found, the comma and the blank after
  // it each end an empty word, and "zzz" is red again.
  con.type(cp866("dgo cat , zzz "));
  CheckerState st = data.open();
  std::vector<std::string> asked;
  // Records each word it is asked about, by reference, so asked must outlive the loop. Reading the
  // word as a C string relies on the look-up having replaced its delimiter with a zero byte.
  st.suggestions = [&asked](const Text& word) {
    asked.emplace_back(reinterpret_cast<const char*>(word.data()));
    std::vector<Text> offered;
    // Any other word gets an empty list, which is what produces the "no suggestions" text for
    // "zzz".
    if (asked.back() == "dgo") offered = {text_of("dog"), text_of("ago")};
    return offered;
  };
  EXPECT_EQ(key_loop(st, con, without_pauses(kFullRules)), kExitEndOfInput);
  EXPECT_EQ(asked, (std::vector<std::string>{"dgo", "zzz"}));
  // One row for each of the two red words; the found word and the empty ones add none.
  EXPECT_EQ(con.rows_shown(), 2);
  EXPECT_EQ(con.kept_row(), "zzz: no suggestions");
  // By now the row for "dgo" has been replaced by the one for "zzz", so its wording is checked by
  // calling suggestion_row directly.
  EXPECT_EQ(suggestion_row(text_of("dgo"), {text_of("dog"), text_of("ago")}), "dgo -> dog, ago");
}

}  // namespace
}  // namespace sc::test
