#include "analysis/rasbor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "basic/basic_rules.h"
#include "scratch.h"

namespace sc {
namespace {

using test::bytes_of;
using test::cp866;
using test::TempDir;
using test::word_buffer;
using namespace std::string_literals;

const std::string kSample = "pre re un a\n1\nness ful ly er\n2\ns es ed ing a e y ya\n*\n";

// The root of letters under rules, with affixes as the whole of "spec.dat".
std::string root(const std::string& affixes, const std::string& letters, const Rules& rules) {
  TempDir dir;
  auto fs = TokenFile::open(dir.write("spec.dat", affixes).c_str());
  if (!fs) return "<no spec.dat>";
  Text word = word_buffer(letters);
  const auto length = static_cast<std::int16_t>(letters.size());
  if (!rasbor(word, length, *fs, rules.analysis)) return "<rewind failed>";
  // A table loaded once gives the same root as the table rasbor loads itself.
  AffixTable table;
  if (!fs->rewind()) return "<rewind failed>";
  table.load(*fs);
  Text from_table = word_buffer(letters);
  rasbor(from_table, length, table, rules.analysis);
  if (from_table != word) return "<the loaded table gives " + bytes_of(from_table) + ">";
  return bytes_of(word);
}

// Typed word and the exact root bytes left in the buffer (a line feed is part of the root when
// the endings were not stripped).
struct RootCase {
  std::string word, full, basic;
};

void expect_roots(const std::string& affixes, std::initializer_list<RootCase> cases) {
  for (const RootCase& c : cases) {
    EXPECT_EQ(root(affixes, c.word, kFullRules), c.full) << c.word << " (full)";
    EXPECT_EQ(root(affixes, c.word, kBasicRules), c.basic) << c.word << " (basic)";
  }
}

TEST(Rasbor, SampleListsWorkedResults) {
  expect_roots(kSample, {
                            {"cat", "cat", "cat"},
                            {"cats", "cat", "cat"},
                            {"recats", "cat", "cat"},
                            {"prerecats", "cat", "cat"},
                            {"boxes", "box", "box"},
                            {"helpful", "help", "help"},
                            {"unhelpfulness", "helpfuln", "helpfuln"},
                            {"kindlys", "kindl", "kindl"},
                            {"relying", "l", "l"},
                            {"acat", "cat", "acat"},
                            {"abye", "b", "ab"},
                            {"pre", "", ""},
                            {"a", "\n", "a\n"},
                            {"bye", "bye\n", "bye\n"},
                            {"xes", "xes\n", "xes\n"},
                            {"dyes", "dyes\n", "dyes\n"},
                            {"ays", "ys\n", "ays\n"},
                            {"ness", "", "ness\n"},
                            {"x1", "x", "x"},
                            {"x2", "x2\n", "x2\n"},
                        });
}

TEST(Rasbor, SampleListsFurtherWords) {
  expect_roots(kSample, {
                            {"abs", "b", "ab"},
                            {"acats", "cat", "acat"},
                            {"aye", "ye\n", "aye\n"},
                            {"nessful", "", "ness"},
                            {"ab1", "b", "ab"},
                            {"1", "", "1\n"},
                            {"erness", "ern", "ern"},
                            {"helpfulness", "helpfuln", "helpfuln"},
                        });
}

TEST(Rasbor, OtherListsAndWords) {
  // The ending stage takes the last letters before the suffix stage sees them.
  expect_roots("1 abc 2 c *", {{"abc", "ab", "ab"}});
  // The empty word and the longest word the checker hands over.
  expect_roots(kSample,
               {
                   {"", "", ""},
                   {std::string(29, 'a'), "", ""},
                   {std::string(28, 'c') + "s", std::string(28, 'c'), std::string(28, 'c')},
                   {"b" + std::string(28, 'y'), "b" + std::string(28, 'y') + "\n",
                    "b" + std::string(28, 'y') + "\n"},
                   {"un" + std::string(27, 'x'), std::string(27, 'x'), std::string(27, 'x')},
               });
}

TEST(Rasbor, CaseFolding) {
  const std::string affixes = cp866("по 1 ость 2 ы а *");
  expect_roots(affixes, {
                            {cp866("коты"), cp866("кот"), cp866("кот")},
                            {cp866("КОТЫ"), cp866("КОТ"), cp866("КОТЫ")},
                            {cp866("ПОКОТЫ"), cp866("КОТ"), cp866("ПОКОТЫ")},
                            {cp866("СЛАБОСТЬ"), cp866("СЛАБ"), cp866("СЛАБОСТЬ")},
                        });
  expect_roots(kSample, {
                            {"CATS", "CATS", "CATS"},
                            {"PRECAT", "PRECAT", "PRECAT"},
                        });
  // Capitals in the table match only unfolded capitals, so never in the full build.
  expect_roots(cp866("1 2 Ы *"), {
                                     {cp866("КОТЫ"), cp866("КОТЫ"), cp866("КОТ")},
                                     {cp866("котЫ"), cp866("котЫ"), cp866("кот")},
                                     {cp866("коты"), cp866("коты"), cp866("коты")},
                                 });
}

// Broken files: whatever they hold, nothing is read or written past a row or the table.
TEST(Rasbor, MalformedSpecDat) {
  std::string filler;
  for (int i = 0; i < 78; ++i)
    filler += "q" + std::to_string(i) + ' ';
  std::string many;
  for (int i = 0; i < 500; ++i)
    many += "e" + std::to_string(i) + ' ';

  expect_roots("", {{"cats", "cats", "cats"}, {"a", "a\n", "a\n"}, {"", "", ""}});
  expect_roots("\n \r\n", {{"cats", "cats", "cats"}});
  // No star: the table ends with the file.
  expect_roots("pre re 1 ful 2 s", {{"prerecats", "cat", "cat"}, {"helpfuls", "help", "help"}});
  // No 1: every row loaded is a prefix; the suffix rows are none.
  expect_roots("pre 2 s *", {{"cats", "cat", "cat"},
                             {"scats", "cat", "scat"},
                             {"pres", "", ""},
                             {"kindness", "kindne", "kindne"}});
  // No 2: no ending rows; the suffix rows reach the end of the table, the star included.
  expect_roots("pre 1 ness *", {{"cats", "cats", "cats"},
                                {"kindness", "kind", "kind"},
                                {"x*", "x", "x"},
                                {"precats", "cats", "cats"}});
  // 2 before 1: rows before the 1 are prefixes, the suffix rows are none.
  expect_roots("2 s 1 ness *",
               {{"cats", "cat", "cat"}, {"kindness", "kind", "kind"}, {"scat", "cat", "scat"}});
  // No markers at all: everything is a prefix.
  expect_roots("pre s", {{"precats", "cats", "cats"}, {"cats", "cats", "cats"}});
  // 80 rows fill the table; the 81st token and everything after it is never read.
  expect_roots(filler + "1 ness 2 s *", {{"kindness", "kind", "kind"}, {"cats", "cats", "cats"}});
  expect_roots("1 2 " + many,
               {{"e77", "e77\n", "e77\n"}, {"abe77", "ab", "ab"}, {"abe78", "abe78", "abe78"}});
  // Long tokens: the first byte still makes a marker, the row never matches, not even as its
  // first 9 bytes.
  expect_roots("pre 1234567890 ful 2 s *", {{"helpful", "help", "help"},
                                            {"x1", "x1", "x1"},
                                            {"x123456789", "x123456789", "x123456789"},
                                            {"x1234567890", "x1234567890", "x1234567890"},
                                            {"precats", "cat", "cat"}});
  expect_roots("abcdefghijk abcdefghi 1 2 *",
               {{"abcdefghijkcat", "jkcat", "jkcat"}, {"abcdefghixyz", "xyz", "xyz"}});
  expect_roots("abcdefghij 1 2 *", {{"abcdefghijcat", "abcdefghijcat", "abcdefghijcat"},
                                    {"abcdefghicat", "abcdefghicat", "abcdefghicat"}});
  expect_roots("pre *************** ness 2 s",
               {{"precats", "cats", "cats"}, {"kindness", "kindness", "kindness"}});
  expect_roots("pre 1 ness 2yyyyyyyyyyyy s *", {{"cats", "cat", "cat"}, {"x2", "x2", "x2"}});
  // A zero byte in the file begins a token of its own.
  expect_roots("pre\0re 1 ness 2 s *"s, {{"prerecats", "recat", "recat"}});
}

// Words the checker never hands over must still stay inside the buffer.
TEST(Rasbor, OutOfContractWordsStayInTheBuffer) {
  TempDir dir;
  auto fs = TokenFile::open(dir.write("spec.dat", kSample).c_str());
  ASSERT_TRUE(fs);
  // The root is made of the word's own bytes, zeros and at most its line feed.
  auto only = [](const Text& t, const std::string& allowed) {
    for (unsigned char c : t) {
      if (c != 0 && allowed.find(static_cast<char>(c)) == std::string::npos) return false;
    }
    return true;
  };
  for (std::int16_t length : {std::int16_t{-5}, std::int16_t{0}, std::int16_t{29}, std::int16_t{30},
                              std::int16_t{1000}}) {
    Text full;
    full.fill('y');  // no line feed at all
    EXPECT_TRUE(rasbor(full, length, *fs, kFullRules.analysis));
    EXPECT_TRUE(only(full, "y")) << length;
    Text basic;
    basic.fill('a');
    EXPECT_TRUE(rasbor(basic, length, *fs, kBasicRules.analysis));
    EXPECT_TRUE(only(basic, "a")) << length;
    Text wrong = word_buffer("bye");  // length disagrees with the line feed
    EXPECT_TRUE(rasbor(wrong, length, *fs, kFullRules.analysis));
    EXPECT_TRUE(only(wrong, "bye\n")) << length;
  }
}

// The table is read afresh from the start of the file on every call.
TEST(Rasbor, ReloadsTheTableOnEveryCall) {
  TempDir dir;
  const std::string path = dir.write("spec.dat", kSample);
  auto fs = TokenFile::open(path.c_str());
  ASSERT_TRUE(fs);
  Text word = word_buffer("cats");
  EXPECT_TRUE(rasbor(word, 4, *fs, kFullRules.analysis));
  EXPECT_EQ(bytes_of(word), "cat");

  std::array<unsigned char, 10> skip{};
  fs->read(skip);  // wherever the stream stands
  dir.write("spec.dat", "1 2 ts *");
  word = word_buffer("cats");
  EXPECT_TRUE(rasbor(word, 4, *fs, kFullRules.analysis));
  EXPECT_EQ(bytes_of(word), "ca");
}

// A stream that cannot be rewound: false with errno set, and the table is read from wherever
// the stream stands.
TEST(Rasbor, FailedRewindIsReturnedAndWorkGoesOn) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], kSample.data(), kSample.size()), static_cast<ssize_t>(kSample.size()));
  close(fds[1]);
  TokenFile fs(fds[0]);
  Text word = word_buffer("cats");
  errno = 0;
  EXPECT_FALSE(rasbor(word, 4, fs, kFullRules.analysis));
  EXPECT_EQ(errno, ESPIPE);
  EXPECT_EQ(bytes_of(word), "cat");
  word = word_buffer("cats");
  errno = 0;
  EXPECT_FALSE(rasbor(word, 4, fs, kFullRules.analysis));
  EXPECT_EQ(errno, ESPIPE);
  EXPECT_EQ(bytes_of(word), "cats") << "nothing left to load";
}

}  // namespace
}  // namespace sc
