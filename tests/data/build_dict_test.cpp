// tools/build-dict on a small hunspell pair: what it keeps, drops and merges, and what it says.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/cp866.h"

namespace sc {
namespace {

namespace fs = std::filesystem;

class BuildDict : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v unmunch >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "unmunch (hunspell-tools) is not installed";
    std::string tmpl = (fs::temp_directory_path() / "build-dict-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the builder with args; returns its exit status, stderr kept in "err".
  int run(const std::string& args) const {
    const std::string cmd = "cd '" + dir_.string() + "' && '" SC_BUILD_DICT "' " + args + " 2>err";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  fs::path dir_;
};

constexpr const char* kAff =
    "SET UTF-8\n"
    "TRY котаи\n"
    "\n"
    "SFX A Y 2\n"
    "SFX A 0 а .\n"
    "SFX A 0 ами .\n";

// A stem with a letter KOI8-R lacks, a capital duplicate, forms over 29 bytes and one of exactly
// 29, all in UTF-8 as hunspell-ru ships them.
constexpr const char* kDic =
    "7\n"
    "кот/A\n"
    "Кот\n"
    "Москва\n"
    "naïve\n"
    "ёж\n"
    "оченьдлинноесловоизтридцатибукв/A\n"
    "абвгдеёжзийклмнопрстуфхцчшщъы\n";

constexpr const char* kExpected = "ёж\nкот\nкота\nкотами\nмосква\nабвгдеёжзийклмнопрстуфхцчшщъы\n";

TEST_F(BuildDict, WritesSmallLetterFormsInCp866ShortestFirst) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  ASSERT_EQ(run("-o out/dict.dat t.dic t.aff"), 0) << read("err");
  EXPECT_EQ(utf8_from_cp866(read("out/dict.dat")), kExpected);
  const std::string err = read("err");
  const std::pair<const char*, const char*> lines[] = {
      {"stems read", "7"},    {"stems not in KOI8-R", "1"}, {"forms read", "10"},
      {"over 29 bytes", "3"}, {"duplicates merged", "1"},   {"tokens written", "6"},
  };
  for (const auto& [what, n] : lines) {
    const auto at = err.find(what);
    ASSERT_NE(at, std::string::npos) << what << " missing in:\n" << err;
    std::istringstream rest(err.substr(at + std::string(what).size()));
    std::string got;
    rest >> got;
    EXPECT_EQ(got, n) << what << " in:\n" << err;
  }
}

TEST_F(BuildDict, BaseNameAndQuiet) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  ASSERT_EQ(run("-q -o d.dat t"), 0);
  EXPECT_EQ(read("err"), "");
  EXPECT_EQ(utf8_from_cp866(read("d.dat")), kExpected);
}

TEST_F(BuildDict, MissingFilesFail) {
  EXPECT_EQ(run("-o d.dat nothing.dic nothing.aff"), 1);
  EXPECT_NE(read("err").find("cannot read nothing.dic"), std::string::npos) << read("err");
  EXPECT_FALSE(fs::exists(dir_ / "d.dat"));
}

}  // namespace
}  // namespace sc
