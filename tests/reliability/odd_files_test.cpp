// Data files that are odd: what start-up and the look-up make of each, through the programs' own
// opening and reading, in a directory of the test's own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "basic/basic_rules.h"
#include "checker/checker.h"
#include "checker/lookup.h"
#include "checker/rules.h"
#include "console/cp866.h"
#include "console/virtual_console.h"
#include "tests/support.h"

namespace sc {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

// Affix files that strip nothing, and that strip the ending "ы".
constexpr std::string_view kNoAffixes = "1\n2\n*\n";
constexpr std::string_view kEndingY = "1\n2\n\xEB\n*\n";  // ы in CP866
constexpr std::size_t kTenMegabytes = 10 << 20;

std::string cp866(std::string_view utf8) {
  return cp866_from_utf8(utf8);
}

// Runs the test in a fresh directory, the current one while it runs, as the programs look for
// their files there.
class OddFiles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  // Writes bytes into name in place: the same file, truncated first.
  static void write(const char* name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The files opened as start-up opens them; nullopt (and the message in err) when it refuses.
  std::optional<CheckerState> open(const Rules& rules = kFullRules) {
    testing::internal::CaptureStderr();
    std::optional<CheckerState> st = open_data_files(rules);
    err = testing::internal::GetCapturedStderr();
    return st;
  }

  // Looks up a word (UTF-8) as velmo would, ended by a space; a failed rewind is told to report.
  static Lookup look(CheckerState& st, std::string_view word, const Rules& rules = kFullRules,
                     Console* report = nullptr) {
    Text slovo{};
    const std::string w = cp866(word) + " ";
    std::copy_n(w.begin(), std::min(w.size(), slovo.size()), slovo.begin());
    const Lookup res = lookup(slovo, st.fd, st.fs, rules, report);
    EXPECT_TRUE(res.looked_up) << word;
    return res;
  }
  static bool found(CheckerState& st, std::string_view word, const Rules& rules = kFullRules) {
    return look(st, word, rules).found;
  }

  std::string err;

 private:
  test::TempDir dir_;
  std::filesystem::path old_;
};

struct DictCase {
  const char* name;
  std::string dict;
  std::vector<std::pair<const char*, bool>> words;  // word, found
};

// What a dictionary holds, read token by token, with the affixes out of the way.
TEST_F(OddFiles, DictionaryContents) {
  const std::string big(kTenMegabytes, '\xAA');  // к
  const std::vector<DictCase> cases = {
      {"empty", "", {{"кот", false}}},
      {"no white space, a word", cp866("кот"), {{"кот", true}, {"ко", false}}},
      {"no white space, 100 KB", std::string(100000, '\xAA'), {{"кот", false}, {"к", false}}},
      {"one 10 MB token", big, {{"кот", false}}},
      {"a 10 MB token, then words", big + cp866("\nкот\n"), {{"кот", true}, {"дом", false}}},
      {"words, then a 10 MB token", cp866("дом ") + big, {{"дом", true}, {"кот", false}}},
      // A zero byte ends its token; the scan stops at the token it begins.
      {"NUL bytes",
       cp866("дом") + '\0' + cp866("кот собака"),
       {{"дом", true}, {"кот", false}, {"собака", false}}},
      {"NUL after white space",
       cp866("дом\n") + '\0' + cp866("\nкот"),
       {{"дом", true}, {"кот", false}}},
      // Ctrl-Z ends the content.
      {"Ctrl-Z", cp866("дом\n\x1A\nкот\n"), {{"дом", true}, {"кот", false}}},
      {"Ctrl-Z inside a word", cp866("до\x1Aм"), {{"до", true}, {"дом", false}}},
      // CRs are dropped, so CR-only line ends join the words.
      {"CR-only line ends",
       cp866("дом\rкот\rсобака\r"),
       {{"дом", false}, {"кот", false}, {"домкотсобака", true}}},
      {"CR LF line ends", cp866("дом\r\nкот\r\n"), {{"дом", true}, {"кот", true}}},
  };
  for (const DictCase& c : cases) {
    SCOPED_TRACE(c.name);
    write("dict.dat", c.dict);
    write("spec.dat", kNoAffixes);
    std::optional<CheckerState> st = open();
    ASSERT_TRUE(st.has_value()) << err;
    for (const auto& [word, want] : c.words)
      EXPECT_EQ(found(*st, word), want) << word;
  }
}

// The longest word that fits is matched by a token of the same 29 bytes, not by a longer one.
TEST_F(OddFiles, TokensOfTwentyNineAndThirtyBytes) {
  const std::string k29(29, '\xAA');
  write("dict.dat", std::string(30, '\xAA') + " " + k29);
  write("spec.dat", kNoAffixes);
  std::optional<CheckerState> st = open();
  ASSERT_TRUE(st.has_value()) << err;
  Text slovo{};
  std::copy(k29.begin(), k29.end(), slovo.begin());
  slovo[29] = ' ';
  EXPECT_TRUE(lookup(slovo, st->fd, st->fs, kFullRules, nullptr).found);
  write("dict.dat", std::string(30, '\xAA'));
  std::copy(k29.begin(), k29.end(), slovo.begin());
  slovo[29] = ' ';
  EXPECT_FALSE(lookup(slovo, st->fd, st->fs, kFullRules, nullptr).found);
}

struct AffixCase {
  const char* name;
  std::string affixes;
  bool koty_found;  // коты with кот in the dictionary: found only when "ы" is stripped
};

TEST_F(OddFiles, AffixFileContents) {
  std::string ninety;
  for (int i = 0; i < 90; ++i)
    ninety += "x\n";
  const std::vector<AffixCase> cases = {
      {"as it should be", std::string(kEndingY), true},
      {"empty", "", false},
      {"no markers", "\xEB", false},  // ы as a prefix: nothing to strip at the end
      {"no end marker", "1\n2\n\xEB\n", true},
      {"one 10 MB token", std::string(kTenMegabytes, '\xEB'), false},
      {"a 10 MB token as a prefix",
       std::string(kTenMegabytes, '\xAA') + "\n" + std::string(kEndingY), true},
      {"CR-only line ends", "1\r2\r\xEB\r*\r", false},  // one token "12ы*"
      {"CR LF line ends", "1\r\n2\r\n\xEB\r\n*\r\n", true},
      {"NUL before the ending", std::string("1\n2\n\0\xEB\n*\n"sv), false},
      {"Ctrl-Z before the ending", "1\n2\n\x1A\xEB\n*\n", false},
      {"more than 80 tokens", "1\n2\n" + ninety + "\xEB\n*\n", false},
      {"a marker longer than 9 bytes", "1\n2xxxxxxxxxxxx\n\xEB\n*\n", true},
      {"an ending longer than 9 bytes", "1\n2\n\xEB" + std::string(20, 'y') + "\n*\n", false},
  };
  for (const AffixCase& c : cases) {
    SCOPED_TRACE(c.name);
    write("dict.dat", cp866("кот\n"));
    write("spec.dat", c.affixes);
    std::optional<CheckerState> st = open();
    ASSERT_TRUE(st.has_value()) << err;
    EXPECT_EQ(found(*st, "коты"), c.koty_found);
    EXPECT_TRUE(found(*st, "кот"));
    EXPECT_EQ(found(*st, "коты", kBasicRules), c.koty_found);
  }
}

// A directory opens on Linux but is no data file: start-up refuses it with a message.
TEST_F(OddFiles, DirectoryIsRefusedAtStartUp) {
  for (const char* name : {"dict.dat", "spec.dat"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all("dict.dat");
    std::filesystem::remove_all("spec.dat");
    write("dict.dat", cp866("кот\n"));
    write("spec.dat", kNoAffixes);
    std::filesystem::remove(name);
    std::filesystem::create_directory(name);
    EXPECT_FALSE(open().has_value());
    EXPECT_EQ(err, std::string("spellcheck: cannot open ") + name + ": Is a directory\n");
    EXPECT_FALSE(open(kBasicRules).has_value());
    EXPECT_EQ(err, std::string("spellcheck-basic: cannot open ") + name + ": Is a directory\n");
  }
}

TEST_F(OddFiles, MissingFileIsRefusedAtStartUp) {
  write("spec.dat", kNoAffixes);
  EXPECT_FALSE(open().has_value());
  EXPECT_EQ(err, "spellcheck: cannot open dict.dat: No such file or directory\n");
}

// Opens dict.dat and spec.dat on another thread, so that a start-up that blocks fails the test
// instead of hanging it.
std::optional<CheckerState> open_within(std::chrono::seconds limit, const char* fifo) {
  auto opening = std::async(std::launch::async, [] { return open_data_files(kFullRules); });
  if (opening.wait_for(limit) == std::future_status::timeout) {
    // Let the blocked open through.
    const int fd = ::open(fifo, O_WRONLY | O_NONBLOCK);
    opening.wait();
    if (fd >= 0) close(fd);
    ADD_FAILURE() << "opening a FIFO blocked the start-up";
    return std::nullopt;
  }
  return opening.get();
}

// A FIFO opens at once, writer or not; it cannot be rewound, so every look-up reports
// "Fseek failed" and goes on from where the stream stands.
TEST_F(OddFiles, FifoWithoutWriterOpensAndReadsAsEmpty) {
  for (const char* name : {"dict.dat", "spec.dat"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all("dict.dat");
    std::filesystem::remove_all("spec.dat");
    write("dict.dat", cp866("кот\n"));
    write("spec.dat", kEndingY);
    std::filesystem::remove(name);
    ASSERT_EQ(mkfifo(name, 0600), 0);
    std::optional<CheckerState> st = open_within(10s, name);
    ASSERT_TRUE(st.has_value());
    VirtualConsole con;
    const std::string typed = cp866("коты ");
    std::copy(typed.begin(), typed.end(), st->slovo.begin());
    velmo(*st, con, kFullRules);
    EXPECT_EQ(con.stderr_bytes(), "Fseek failed: Illegal seek\n");
    // Without the dictionary nothing is found; without the affixes коты is not кот. The report
    // took row 1, the red word is on row 2.
    EXPECT_EQ(con.cell(1, 2).ch, 0xAA);
    EXPECT_EQ(con.cell(1, 2).attr.fg, 4) << "коты should be marked red";
  }
}

TEST_F(OddFiles, FifoWithWriterIsReadOnceThenStaysAtItsEnd) {
  ASSERT_EQ(mkfifo("dict.dat", 0600), 0);
  write("spec.dat", kNoAffixes);
  std::thread writer([] {
    std::ofstream out("dict.dat", std::ios::binary);
    out << cp866("дом\nкот\nсобака\n");
  });
  std::optional<CheckerState> st = open_within(10s, "dict.dat");
  writer.join();
  ASSERT_TRUE(st.has_value());
  VirtualConsole con;
  Lookup first = look(*st, "кот", kFullRules, &con);
  EXPECT_EQ(con.stderr_bytes(), "Fseek failed: Illegal seek\n");
  EXPECT_TRUE(first.found);
  // The rewind fails and each scan goes on from where the last one stopped: дом is behind, and
  // the look-up of дом read on past собака to the end.
  EXPECT_FALSE(found(*st, "дом"));
  EXPECT_FALSE(found(*st, "собака"));
}

// The streams are rewound, never reopened: each word sees the file as it is when it is typed.
TEST_F(OddFiles, DictionaryChangedInPlaceIsSeenByTheNextWord) {
  write("dict.dat", cp866("кот\n"));
  write("spec.dat", kNoAffixes);
  std::optional<CheckerState> st = open();
  ASSERT_TRUE(st.has_value()) << err;
  EXPECT_TRUE(found(*st, "кот"));
  write("dict.dat", cp866("дом\n"));
  EXPECT_FALSE(found(*st, "кот"));
  EXPECT_TRUE(found(*st, "дом"));
  // Truncated to nothing, then to the middle of a word.
  ASSERT_EQ(truncate("dict.dat", 0), 0);
  EXPECT_FALSE(found(*st, "дом"));
  write("dict.dat", cp866("собака кот"));
  ASSERT_EQ(truncate("dict.dat", 8), 0);
  EXPECT_TRUE(found(*st, "собака"));
  EXPECT_FALSE(found(*st, "кот"));
  EXPECT_TRUE(found(*st, "к"));
  // Grown past the reader's buffer, the word at the far end.
  write("dict.dat", std::string(200000, ' ') + cp866("кот"));
  EXPECT_TRUE(found(*st, "кот"));
}

TEST_F(OddFiles, AffixFileChangedInPlaceIsSeenByTheNextWord) {
  write("dict.dat", cp866("кот\n"));
  write("spec.dat", kNoAffixes);
  std::optional<CheckerState> st = open();
  ASSERT_TRUE(st.has_value()) << err;
  EXPECT_FALSE(found(*st, "коты"));
  write("spec.dat", kEndingY);
  EXPECT_TRUE(found(*st, "коты"));
  ASSERT_EQ(truncate("spec.dat", 4), 0);  // "1\n2\n": the ending is gone
  EXPECT_FALSE(found(*st, "коты"));
}

// A file replaced by rename is another file: the open streams stay on the old one.
TEST_F(OddFiles, FileReplacedByRenameIsNotSeen) {
  write("dict.dat", cp866("кот\n"));
  write("spec.dat", kNoAffixes);
  std::optional<CheckerState> st = open();
  ASSERT_TRUE(st.has_value()) << err;
  write("dict.new", cp866("дом\n"));
  ASSERT_EQ(std::rename("dict.new", "dict.dat"), 0);
  write("spec.dat.new", kEndingY);
  ASSERT_EQ(std::rename("spec.dat.new", "spec.dat"), 0);
  EXPECT_TRUE(found(*st, "кот"));
  EXPECT_FALSE(found(*st, "дом"));
  EXPECT_FALSE(found(*st, "коты"));
  // Removed altogether: the same.
  std::filesystem::remove("dict.dat");
  EXPECT_TRUE(found(*st, "кот"));
}

}  // namespace
}  // namespace sc
