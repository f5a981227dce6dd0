// tools/build-counts on small texts, and the word counts the build made from Debian's texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "analysis/suggest.h"
#include "console/cp866.h"

namespace sc {
namespace {

namespace fs = std::filesystem;

// The exit status of a shell command, or -1.
int status_of(const std::string& command) {
  const int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class BuildCounts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "build-counts-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The builder's exit status with args, its messages kept in "err".
  int run(const std::string& args) const {
    return status_of("cd '" + dir_.string() + "' && '" SC_BUILD_COUNTS "' " + args +
                     " >/dev/null 2>err");
  }

 private:
  fs::path dir_;
};

TEST_F(BuildCounts, CountsCyrillicWordsOfEveryTextInSmallLetters) {
  // Capitals folded, Ё among them; Latin words, digits, markup and bad UTF-8 count for nothing;
  // a word at a text's end does not run into the next text's first; CP866's byte order.
  write("one.txt", "Мир, мир и МИР.\n\\fBЁж\\fR ёж 42 peace\xff мир-труд\nконец");
  write("two.txt", "начало Ёж\n");
  ASSERT_EQ(status_of("gzip '" + path("two.txt") + "'"), 0);
  ASSERT_EQ(run("-o counts.dat one.txt two.txt.gz"), 0) << read("err");
  EXPECT_EQ(utf8_from_cp866(read("counts.dat")), "и 1\nконец 1\nмир 4\nначало 1\nтруд 1\nёж 3\n");
  EXPECT_EQ(fs::status(path("counts.dat")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(BuildCounts, FailsWithoutWordsOrTextsAndKeepsTheOldFile) {
  write("counts.dat", "old 1\n");
  write("latin.txt", "only latin words\n");
  const struct {
    const char* args;
    int status;
  } cases[] = {
      {"-o counts.dat latin.txt", 1},
      {"-o counts.dat missing.txt", 1},
      {"latin.txt", 2},
      {"-x -o counts.dat latin.txt", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), c.status) << c.args;
    EXPECT_NE(read("err"), "") << c.args;
    EXPECT_EQ(read("counts.dat"), "old 1\n") << c.args;
  }
  // No temporary file is left behind.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(path("")))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"counts.dat", "err", "latin.txt"}));
}

// The counts the build made: plenty of words, the common ones common.
TEST(InstalledCounts, HoldTheCommonWordsOfRunningText) {
  const std::optional<WordCounts> counts = WordCounts::read(SC_FULL_DIR "/counts.dat");
  ASSERT_TRUE(counts.has_value());
  EXPECT_GT(counts->size(), 10000U);
  const auto count = [&](const char* utf8) { return counts->count(cp866_from_utf8(utf8)); };
  EXPECT_GT(count("и"), 1000U);
  EXPECT_GT(count("нужно"), 10 * count("нежно"));
  EXPECT_GT(count("может"), count("мажет"));
  EXPECT_GT(count("понял"), count("пенял"));
}

}  // namespace
}  // namespace sc
