// The user's own word list: where it is, which lines count, folding, and reading it again when
// it changes.
#include "checker/own_words.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "basic/basic_rules.h"
#include "tests/checker/checker_fixture.h"

namespace sc::test {
namespace {

Text text(std::string_view utf8) {
  Text t{};
  const std::string b = cp866(utf8);
  std::copy(b.begin(), b.end(), t.begin());
  return t;
}

class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Env() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(OwnWordsPath, FollowsXdgDataHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* path;
  } cases[] = {
      {"/x", "/h", "/x/spellcheck/words"},
      {"", "/h", "/h/.local/share/spellcheck/words"},
      {nullptr, "/h", "/h/.local/share/spellcheck/words"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    Env xdg("XDG_DATA_HOME", c.xdg);
    Env home("HOME", c.home);
    EXPECT_EQ(own_words_path(), c.path) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(OwnWord, RefusesWhatNoTypedWordCanEqual) {
  struct Case {
    const char* utf8;
    WordFault full;
    WordFault basic;
  } cases[] = {
      {"шмурдяк", WordFault::none, WordFault::none},
      {"", WordFault::empty, WordFault::empty},
      {"два слова", WordFault::blank, WordFault::blank},
      {"таб\tв", WordFault::blank, WordFault::blank},
      {"кот.", WordFault::delimiter, WordFault::none},  // "." is a letter in the basic build
      {"что-то", WordFault::delimiter, WordFault::none},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa", WordFault::none, WordFault::none},  // 29
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", WordFault::too_long, WordFault::too_long},
      {"日本", WordFault::not_cp866, WordFault::not_cp866},
      {"\xff\xfe", WordFault::not_cp866, WordFault::not_cp866},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(own_word(c.utf8, kFullRules).fault, c.full) << c.utf8;
    EXPECT_EQ(own_word(c.utf8, kBasicRules).fault, c.basic) << c.utf8;
  }
}

TEST(OwnWord, FoldsCyrillicCapitalsOnlyUnderTheFullRules) {
  EXPECT_EQ(own_word("Шмурдяк", kFullRules).cp866, cp866("шмурдяк"));
  EXPECT_EQ(own_word("Шмурдяк", kBasicRules).cp866, cp866("Шмурдяк"));
  EXPECT_EQ(own_word("Linux", kFullRules).cp866, "Linux");
}

class OwnWordsFile : public ::testing::Test {
 protected:
  void write(std::string_view utf8) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << utf8;
  }
  TempDir dir_;
  std::string path_ = dir_.file("words");
};

TEST_F(OwnWordsFile, HoldsTheWordOrItsRoot) {
  write("Шмурдяк\nкот.\n\n  \nрусский\r\n");
  OwnWords own(path_, kFullRules);
  ASSERT_TRUE(own.refresh());
  EXPECT_TRUE(own.contains(text("zzz"), text("ШМУРДЯК")));         // the word, folded
  EXPECT_TRUE(own.contains(text("шмурдяк\n"), text("шмурдяка")));  // the root
  EXPECT_TRUE(own.contains(text(""), text("русский")));            // a CR line end
  EXPECT_FALSE(own.contains(text(""), text("")));
  EXPECT_FALSE(own.contains(text("кот"), text("кот")));  // "кот." was no word
}

TEST_F(OwnWordsFile, IsReadAgainWhenItChanges) {
  OwnWords own(path_, kFullRules);
  EXPECT_TRUE(own.refresh());  // missing: no words
  EXPECT_FALSE(own.contains(text(""), text("кот")));
  write("кот\n");
  ASSERT_TRUE(own.refresh());
  EXPECT_TRUE(own.contains(text(""), text("кот")));
  write("кит\nпёс\n");  // another size
  ASSERT_TRUE(own.refresh());
  EXPECT_FALSE(own.contains(text(""), text("кот")));
  EXPECT_TRUE(own.contains(text(""), text("пёс")));
  write("кот\nпёс\n");  // the same size, another time
  timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  ASSERT_TRUE(own.refresh());
  EXPECT_TRUE(own.contains(text(""), text("кот")));
  unlink(path_.c_str());
  ASSERT_TRUE(own.refresh());
  EXPECT_FALSE(own.contains(text(""), text("кот")));
}

TEST_F(OwnWordsFile, AnUnreadableListIsAnErrorAndKeepsWhatWasRead) {
  if (geteuid() == 0) {
    // root reads it anyway; a directory in its place fails for everyone.
    write("кот\n");
    OwnWords own(path_, kFullRules);
    ASSERT_TRUE(own.refresh());
    unlink(path_.c_str());
    mkdir(path_.c_str(), 0755);
    errno = 0;
    EXPECT_FALSE(own.refresh());
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(own.contains(text(""), text("кот")));
    return;
  }
  write("кот\n");
  chmod(path_.c_str(), 0);
  OwnWords own(path_, kFullRules);
  errno = 0;
  EXPECT_FALSE(own.refresh());
  EXPECT_EQ(errno, EACCES);
}

}  // namespace
}  // namespace sc::test

namespace sc::test {
namespace {

// A word the pair lacks is found once the list holds it, also when the list changed after the
// checker started; a found word counts for the pause counter like any other.
TEST(OwnWordsInVelmo, AWordAddedMeanwhileIsFoundAtTheNextWord) {
  const DataDir data("cat\n");
  const TempDir home;
  const std::string list = home.file("words");
  CheckerState st = data.open();
  st.own = OwnWords(list, kFullRules);
  VirtualConsole con;
  const auto check = [&](std::string_view typed) {
    st.slovo.fill(0);
    const std::string b = cp866(typed);
    std::copy(b.begin(), b.end(), st.slovo.begin());
    velmo(st, con, kFullRules);
    return st.count;
  };
  EXPECT_EQ(check("шмурдяк "), 3);  // red
  std::ofstream(list) << "Шмурдяк\n";
  EXPECT_EQ(check("Шмурдяк "), 2);   // found, folded
  EXPECT_EQ(check("шмурдякs "), 1);  // found by its root
  EXPECT_EQ(check("dog "), 3);
}

}  // namespace
}  // namespace sc::test
