// spellcheck-basic against spellcheck: the same key scripts, the screens each set of rules gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "basic/basic_rules.h"
#include "checker/checker.h"
#include "checker/lookup.h"
#include "console/keys.h"
#include "tests/checker/checker_fixture.h"
#include "tests/fuzz/reference_values.h"

namespace sc::test {
namespace {

using namespace std::string_literals;

// ys, b and ness are roots only one set of rules reaches (ays, abye, nessful).
constexpr std::string_view kDict = "cat кот ys b ness\n";

struct Outcome {
  std::vector<Row> screen;
  int cx = 0;
  int cy = 0;
  std::vector<int> delays;
  std::int16_t count = 0;
  unsigned char fg = 7;  // the text attribute's foreground at the end
};

struct Script {
  std::string name;
  std::string keys;  // UTF-8; control bytes as they are
  Outcome full;
  Outcome basic;
};

void PrintTo(const Script& s, std::ostream* os) {
  *os << s.name;
}

constexpr unsigned char kDefaultFg = Attr::kDefault;

std::vector<Script> scripts() {
  return {
      // The comma is a delimiter of the full rules only; in the basic rules it is part of the
      // word, and the red rewrite includes it.
      {.name = "punctuation_inside_the_word",
       .keys = "cat, ",
       .full = {{{3, "cat,", "ggggr"}}, 6, 3, {500, 500}, 3},
       .basic = {{{3, "cat,", "rrrrrd"}}, 6, 3, {}, 3}},
      // Full: "ca" ends at Enter, a new line follows. Basic: one word c, a, 13, t, typed and
      // rewritten over itself from column 1.
      {.name = "enter_as_a_letter",
       .keys = "ca\rt ",
       .full = {{{3, "ca", "rrrd"}, {4, "t", "rrd"}}, 3, 4, {500, 500}, 3},
       .basic = {{{3, "t", "rrd"}}, 3, 3, {}, 3}},
      {.name = "line_feed_after_letters",
       .keys = "cat\ndog ",
       .full = {{{3, "cat", "gggd"}, {4, "   dog", "dddgggg"}}, 8, 4, {500}, 0},
       .basic = {{{3, "cat", "dddd"}, {4, "   dog", "dddrrrrd"}}, 8, 4, {}, 3}},
      // Basic: the red copy is written on the new row, one column left of the typed word; the
      // typed word above keeps its colour.
      {.name = "line_feed_ends_a_word_not_found",
       .keys = "cat dog\n",
       .full = {{{3, "cat dog", "ggggggg"}}, 8, 4, {500}, -1},
       .basic = {{{3, "cat dog", "ddddddd"}, {4, "   dog", "dddrrrrd"}}, 8, 4, {}, 3}},
      // Basic: the line feed ends an empty word, whose red blank lands on the new row.
      {.name = "line_feed_first",
       .keys = "cat \ndog ",
       .full = {{{3, "cat dog", "ggggrrrrd"}}, 9, 3, {500, 500}, 3},
       .basic = {{{3, "cat", "dddd"}, {4, "    dog", "dddrrrrrd"}}, 9, 4, {}, 3}},
      {.name = "line_feed_as_the_only_key",
       .keys = "\n",
       .full = {{}, 1, 3, {}, 0},
       .basic = {{{4, "", "rd"}}, 2, 4, {}, 3}},
      {.name = "third_found_word_pauses",
       .keys = "dog cat cat cat ",
       .full = {{{3, "dog cat cat cat", "rrrrgggggggggggg"}}, 17, 3, {500, 500, 500, 5000, 500}, 0},
       .basic = {{{3, "dog cat cat cat", "rrrrgggggggggggg"}}, 17, 3, {10000}, 0}},
      {.name = "miss_in_between_restarts_count",
       .keys = "dog cat cat dog cat cat cat ",
       .full = {{{3, "dog cat cat dog cat cat cat", "rrrrggggggggrrrrgggggggggggg"}},
                29,
                3,
                {500, 500, 500, 500, 500, 500, 5000, 500},
                0},
       .basic = {{{3, "dog cat cat dog cat cat cat", "rrrrggggggggrrrrgggggggggggg"}},
                 29,
                 3,
                 {10000},
                 0}},
      // Basic: the start-up attribute until the first marking, light grey after it.
      {.name = "start_up_attribute_until_the_first_marking",
       .keys = "cat dog cat ",
       .full = {{{3, "cat dog cat", "ggggrrrrggggd"}}, 13, 3, {500, 500, 500}, 2},
       .basic = {{{3, "cat dog cat", "ddddrrrrggggd"}}, 13, 3, {}, 2}},
      {.name = "no_marking_no_colour",
       .keys = "cat ",
       .full = {{{3, "cat", "gggg"}}, 5, 3, {500}, -1},
       .basic = {{{3, "cat", "dddd"}}, 5, 3, {}, -1, kDefaultFg}},
      {.name = "capital_cyrillic",
       .keys = "Кот ",
       .full = {{{3, "Кот", "gggg"}}, 5, 3, {500}, -1},
       .basic = {{{3, "Кот", "rrrr"}}, 5, 3, {}, 3}},
      // Scan codes equal to punctuation are letters in the basic rules.
      {.name = "f1_then_space",
       .keys = "cat\0; "s,
       .full = {{{3, "cat\0;"s, "gggggr"}}, 7, 3, {500, 500}, 3},
       .basic = {{{3, "cat\0;"s, "dddddd"}}, 7, 3, {}, 0, kDefaultFg}},
      {.name = "two_spaces",
       .keys = "dog  ",
       .full = {{{3, "dog", "rrrrr"}}, 6, 3, {500, 500}, 3},
       .basic = {{{3, "dog", "rrrrr"}}, 6, 3, {}, 3}},
      {.name = "backspace_mid_word",
       .keys = "cax\bt ",
       .full = {{{3, "cat", "gggg"}}, 5, 3, {500}, -1},
       .basic = {{{3, "cat", "dddd"}}, 5, 3, {}, -1, kDefaultFg}},
      // Roots: acat, ays and abye keep more of the word in the basic rules; nessful keeps ness.
      {.name = "root_acat",
       .keys = "acat ",
       .full = {{{3, "acat", "ggggg"}}, 6, 3, {500}, -1},
       .basic = {{{3, "acat", "rrrrr"}}, 6, 3, {}, 3}},
      {.name = "root_ays",
       .keys = "ays ",
       .full = {{{3, "ays", "gggg"}}, 5, 3, {500}, -1},
       .basic = {{{3, "ays", "rrrr"}}, 5, 3, {}, 3}},
      {.name = "root_abye",
       .keys = "abye ",
       .full = {{{3, "abye", "ggggg"}}, 6, 3, {500}, -1},
       .basic = {{{3, "abye", "rrrrr"}}, 6, 3, {}, 3}},
      {.name = "root_nessful",
       .keys = "nessful ",
       .full = {{{3, "nessful", "rrrrrrrr"}}, 9, 3, {500}, 3},
       .basic = {{{3, "nessful", "dddddddd"}}, 9, 3, {}, -1, kDefaultFg}},
  };
}

class BasicAgainstFull : public testing::TestWithParam<Script> {
 protected:
  static void SetUpTestSuite() { data_ = new DataDir(kDict); }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  static void check(const std::string& keys, const Rules& rules, const Outcome& want) {
    SCOPED_TRACE(std::string(rules.program));
    VirtualConsole con;
    con.type(cp866(keys));
    CheckerState st = data_->open();
    EXPECT_EQ(key_loop(st, con, rules), kExitEndOfInput);
    expect_screen(con, want.screen);
    EXPECT_EQ(con.wherex(), want.cx) << dump_screen(con);
    EXPECT_EQ(con.wherey(), want.cy) << dump_screen(con);
    EXPECT_EQ(con.delays(), want.delays);
    EXPECT_EQ(st.count, want.count);
    EXPECT_EQ(con.attribute().fg, want.fg);
    EXPECT_EQ(con.attribute().bg, Attr::kDefault);
  }
  static DataDir* data_;
};
DataDir* BasicAgainstFull::data_ = nullptr;

TEST_P(BasicAgainstFull, Script) {
  check(GetParam().keys, kFullRules, GetParam().full);
  check(GetParam().keys, kBasicRules, GetParam().basic);
}

INSTANTIATE_TEST_SUITE_P(Rules, BasicAgainstFull, testing::ValuesIn(scripts()),
                         [](const testing::TestParamInfo<Script>& info) {
                           return info.param.name;
                         });

// « Москва — столица » typed or pasted: the key decoder gives the keys of its plain form, and each
// program then shows the screen of those keys (in the full rules, the dashes a delimiter, red
// blanks for the empty words around it).
TEST(Typography, GivesTheScreenOfItsPlainForm) {
  const std::string typed = "« Москва — столица »";
  const std::string plain = cp866("\" Москва - столица \"");
  KeyDecoder decoder;
  decoder.feed({reinterpret_cast<const unsigned char*>(typed.data()), typed.size()}, 0);
  decoder.finish();
  std::string keys;
  while (const auto event = decoder.next(0))
    keys += static_cast<char>(event->byte);
  ASSERT_EQ(keys, plain);

  const DataDir data("москва\n");
  for (const Rules* rules : {&kFullRules, &kBasicRules}) {
    SCOPED_TRACE(std::string(rules->program));
    VirtualConsole from_typed;
    VirtualConsole from_plain;
    from_typed.type(keys);
    from_plain.type(plain);
    CheckerState typed_state = data.open();
    CheckerState plain_state = data.open();
    key_loop(typed_state, from_typed, *rules);
    key_loop(plain_state, from_plain, *rules);
    for (int y = 1; y <= from_plain.height(); ++y) {
      for (int x = 1; x <= from_plain.width(); ++x) {
        EXPECT_EQ(from_typed.screen().cell(x, y), from_plain.screen().cell(x, y))
            << x << "," << y << "\n"
            << dump_screen(from_typed);
      }
    }
    EXPECT_EQ(from_typed.wherex(), from_plain.wherex());
    EXPECT_EQ(from_typed.wherey(), from_plain.wherey());
    EXPECT_EQ(from_typed.delays(), from_plain.delays());
  }
  // What the full checker shows: the empty word before the dash marked with a red blank.
  VirtualConsole con;
  con.type(keys);
  CheckerState st = data.open();
  key_loop(st, con, kFullRules);
  expect_screen(con, {{3, "\" Москва  - столица \"", "rrgggggggrdrrrrrrrrrg"}});
}

// The basic rules never read or move the cursor: a console that fails the test when asked.
class NoCursorConsole final : public Console {
 public:
  explicit NoCursorConsole(std::string keys) : keys_(std::move(keys)) {}
  Key getche() override {
    if (pos_ == keys_.size()) return Key{.kind = Key::Kind::end_of_input};
    const auto c = static_cast<unsigned char>(keys_[pos_++]);
    inner_.type(std::string(1, static_cast<char>(c)));
    return inner_.getche();
  }
  void putch(unsigned char c) override { inner_.putch(c); }
  void textcolor(int c) override { inner_.textcolor(c); }
  int wherex() override {
    ADD_FAILURE() << "wherex called";
    return inner_.wherex();
  }
  int wherey() override {
    ADD_FAILURE() << "wherey called";
    return inner_.wherey();
  }
  void gotoxy(int x, int y) override {
    ADD_FAILURE() << "gotoxy called";
    inner_.gotoxy(x, y);
  }
  void delay(int ms) override { inner_.delay(ms); }
  void perror(const char* s, int err) override { inner_.perror(s, err); }
  VirtualConsole& inner() { return inner_; }

 protected:
  void write_console(std::span<const unsigned char> bytes) override {
    for (const unsigned char c : bytes)
      inner_.putch(c);
  }
  void write_stdout(std::span<const unsigned char> bytes) override {
    inner_.printf("%.*s", static_cast<int>(bytes.size()),
                  reinterpret_cast<const char*>(bytes.data()));
  }

 private:
  std::string keys_;
  std::size_t pos_ = 0;
  VirtualConsole inner_;
};

TEST(BasicRules, NeverReadOrMoveTheCursor) {
  const DataDir data(kDict);
  // Every kind of key the loop tells apart: letters, Enter, line feeds first and after letters,
  // backspaces, a word not found, a found word, an empty word, an extended key, a wrap.
  NoCursorConsole con(cp866("\nca\rt dog\ncat \b\bx  \0; " + std::string(31, 'b') + "\3"s));
  CheckerState st = data.open();
  EXPECT_EQ(key_loop(st, con, kBasicRules), kExitCtrlC);
  EXPECT_EQ(st.count, 3);
}

struct RootCase {
  std::string word;
  std::string full;
  std::string basic;
};

// The look-up hands the rules on to root extraction.
TEST(BasicRules, RootsDifferWhereTheRulesDo) {
  const DataDir data("cat\n");
  const RootCase cases[] = {
      {"acat", "cat", "acat"}, {"a", "", "a"},      {"ness", "", "ness"},   {"nessful", "", "ness"},
      {"ays", "ys", "ays"},    {"abye", "b", "ab"}, {"cats", "cat", "cat"},
  };
  for (const RootCase& c : cases) {
    for (const auto& [rules, want] : {std::pair{&kFullRules, c.full}, {&kBasicRules, c.basic}}) {
      CheckerState st = data.open();
      Text slovo{};
      std::memcpy(slovo.data(), c.word.data(), c.word.size());
      slovo[c.word.size()] = ' ';
      const Lookup res = lookup(slovo, st.fd, st.fs, *rules, nullptr);
      std::string koren;
      for (const unsigned char b : res.koren) {
        if (b == 0 || b == kLineFeed) break;
        koren += static_cast<char>(b);
      }
      EXPECT_EQ(koren, want) << c.word << " under " << rules->program;
    }
  }
}

TEST(BasicRules, LineFeedIsADelimiterLeftAsTyped) {
  const DataDir data("cat\n");
  CheckerState st = data.open();
  Text slovo{};
  std::memcpy(slovo.data(), "cat\nxy", 6);
  const Lookup res = lookup(slovo, st.fd, st.fs, kBasicRules, nullptr);
  EXPECT_TRUE(res.looked_up);
  EXPECT_TRUE(res.found);
  EXPECT_EQ(slovo[3], 0);
  EXPECT_EQ(slovo[4], 'x');
  // Under the full rules the same bytes are not looked up.
  std::memcpy(slovo.data(), "cat\nxy", 6);
  EXPECT_FALSE(lookup(slovo, st.fd, st.fs, kFullRules, nullptr).looked_up);
}

// The whole checker's fuzz reference keeps its own copy of the values it checks the checker
// with; it must be the programs' own, or the fuzz target would hold the checker to other rules.
TEST(BothRules, TheFuzzReferenceHoldsTheirValues) {
  const struct {
    const Rules& rules;
    const fuzz::ReferenceValues& reference;
  } table[] = {{kFullRules, fuzz::kReferenceFull}, {kBasicRules, fuzz::kReferenceBasic}};
  for (const auto& [rules, reference] : table) {
    SCOPED_TRACE(rules.program);
    EXPECT_EQ(rules.delimiters, reference.delimiters);
    EXPECT_EQ(rules.word_pause_ms, reference.word_pause_ms);
    EXPECT_EQ(rules.found_pause_ms, reference.found_pause_ms);
    EXPECT_EQ(rules.not_found_colour, fuzz::kReferenceRed);
    EXPECT_EQ(rules.found_colour, fuzz::kReferenceLightGrey);
    EXPECT_EQ(rules.count_start, fuzz::kReferenceCountStart);
    EXPECT_EQ(rules.count_trigger, fuzz::kReferenceCountTrigger);
  }
  EXPECT_EQ(kFullRules.start_colour, fuzz::kReferenceLightGrey);
}

}  // namespace
}  // namespace sc::test
