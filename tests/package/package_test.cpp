// The Debian package as a user gets it: cpack builds it from this build, dpkg-deb unpacks it into
// a temporary root, and the programs run from there, in an empty directory, on the data installed
// beside them; dpkg installs it into a root of its own and removes it without a trace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/sentence.h"
#include "tests/e2e/tmux.h"
#include "tests/shell.h"

namespace sc::e2e {
namespace {

namespace fs = std::filesystem;

using sc::testing::Result;
using sc::testing::sh;

std::string q(const fs::path& p) {
  return shell_quote(p.string());
}

bool have(const std::string& tool) {
  return sh("command -v " + tool + " >/dev/null").status == 0;
}

// Every file the package installs, relative to its prefix, and whether it is a program.
struct Installed {
  std::string_view path;
  bool program;
};
constexpr Installed kInstalled[] = {
    {"bin/spellcheck", true},
    {"bin/spellcheck-basic", true},
    {"bin/spellcheck-build-dict", true},
    {"share/spellcheck/dict.dat", false},
    {"share/spellcheck/spec.dat", false},
    {"share/spellcheck/affixes-full.txt", false},
    {"share/spellcheck/sample/dict.dat", false},
    {"share/spellcheck/sample/spec.dat", false},
    {"share/spellcheck/sample/dict.txt", false},
    {"share/spellcheck/sample/affixes.txt", false},
    {"share/man/man1/spellcheck.1.gz", false},
    {"share/man/man1/spellcheck-basic.1.gz", false},
    {"share/man/man1/spellcheck-build-dict.1.gz", false},
    {"share/man/man5/dict.dat.5.gz", false},
    {"share/man/man5/spec.dat.5.gz", false},
    {"share/man/ru/man1/spellcheck.1.gz", false},
    {"share/man/ru/man1/spellcheck-basic.1.gz", false},
    {"share/man/ru/man1/spellcheck-build-dict.1.gz", false},
    {"share/man/ru/man5/dict.dat.5.gz", false},
    {"share/man/ru/man5/spec.dat.5.gz", false},
    {"share/doc/spellcheck/copyright", false},
    {"share/doc/spellcheck/changelog.gz", false},
    {"share/lintian/overrides/spellcheck", false},
};

// The regular files under dir, relative to it.
std::set<std::string> files_under(const fs::path& dir) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) found.insert(fs::relative(entry.path(), dir).string());
  }
  return found;
}

// Checks that prefix holds exactly the files of kInstalled, programs executable, data not.
void expect_installed(const fs::path& prefix) {
  std::set<std::string> want;
  for (const Installed& f : kInstalled) {
    want.insert(std::string(f.path));
    const fs::path p = prefix / f.path;
    struct stat st {};
    ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << p;
    EXPECT_EQ((st.st_mode & 0777), f.program ? 0755u : 0644u) << p;
  }
  EXPECT_EQ(files_under(prefix), want) << prefix;
}

class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
      if (!have(tool)) {
        skip_ = std::string(tool) + " not installed (Debian package dpkg-dev)";
        return;
      }
    }
    char pattern[] = "/tmp/spellcheck-package-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      failure_ = "cannot make a temporary directory";
      return;
    }
    tmp_ = pattern;
    const Result cpack =
        sh(std::string(SC_CPACK) + " --config " + q(fs::path(SC_BUILD_DIR) / "CPackConfig.cmake") +
           " -B " + q(tmp_ / "out") + " 2>&1");
    if (cpack.status != 0) {
      failure_ = "cpack failed:\n" + cpack.output;
      return;
    }
    for (const auto& entry : fs::directory_iterator(tmp_ / "out")) {
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    }
    if (deb_.empty()) {
      failure_ = "cpack wrote no .deb:\n" + cpack.output;
      return;
    }
    const Result unpack = sh("dpkg-deb -x " + q(deb_) + " " + q(tmp_ / "root") + " 2>&1");
    if (unpack.status != 0) failure_ = "dpkg-deb -x failed:\n" + unpack.output;
  }

  static void TearDownTestSuite() {
    if (!tmp_.empty()) {
      std::error_code ignored;
      fs::remove_all(tmp_, ignored);
    }
  }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "package test skipped: " << skip_;
    ASSERT_TRUE(failure_.empty()) << failure_;
  }

  static fs::path usr() { return tmp_ / "root" / "usr"; }
  static fs::path data() { return usr() / "share" / "spellcheck"; }

  static inline fs::path tmp_;
  static inline fs::path deb_;
  static inline std::string skip_;
  static inline std::string failure_;
};

TEST_F(PackageTest, ControlNamesThePackageItsSectionAndComputedDependencies) {
  auto field = [](const char* name) {
    Result r = sh("dpkg-deb -f " + q(deb_) + " " + name);
    EXPECT_EQ(r.status, 0) << name;
    while (!r.output.empty() && r.output.back() == '\n')
      r.output.pop_back();
    return r.output;
  };
  EXPECT_EQ(field("Package"), "spellcheck");
  EXPECT_EQ(field("Version"), SC_VERSION);
  EXPECT_EQ(field("Section"), "text");
  EXPECT_EQ(field("Suggests"), "hunspell-ru, hunspell-tools, wamerican");
  // Computed by dpkg-shlibdeps from the programs, not written by hand.
  const std::string depends = field("Depends");
  EXPECT_NE(depends.find("libc6 (>="), std::string::npos) << depends;
  EXPECT_NE(depends.find("libstdc++6 (>="), std::string::npos) << depends;
  EXPECT_NE(field("Description").find("spelling checker"), std::string::npos);
  EXPECT_EQ(fs::path(deb_).filename().string().rfind("spellcheck_" SC_VERSION "_", 0), 0u) << deb_;
}

TEST_F(PackageTest, EveryFileIsInItsPlaceUnderUsrAndNothingElse) {
  expect_installed(usr());
  EXPECT_EQ(files_under(tmp_ / "root").size(), std::size(kInstalled));
}

TEST_F(PackageTest, DataIsTheBuildsCp866DataBesideItsUtf8Sources) {
  struct Data {
    const char* dat;  // in share/spellcheck
    fs::path built;   // the build's CP866 file
    const char* txt;  // its UTF-8 source under data/, also in share/spellcheck, or none
  };
  const fs::path full = SC_DATA_DIR;
  const Data table[] = {
      {"dict.dat", full / "dict.dat", nullptr},
      {"spec.dat", full / "spec.dat", "affixes-full.txt"},
      {"sample/dict.dat", sample_dir() / "dict.dat", "sample/dict.txt"},
      {"sample/spec.dat", sample_dir() / "spec.dat", "sample/affixes.txt"},
  };
  for (const Data& d : table) {
    const fs::path dat = data() / d.dat;
    EXPECT_FALSE(read_file(dat).empty()) << dat;
    EXPECT_EQ(read_file(dat), read_file(d.built)) << dat;
    if (d.txt == nullptr) continue;
    const fs::path txt = data() / d.txt;
    EXPECT_EQ(read_file(txt), read_file(fs::path(SC_SOURCE_DIR) / "data" / d.txt)) << txt;
    EXPECT_EQ(sh("iconv -f UTF-8 -t CP866 " + q(txt) + " | cmp -s - " + q(dat)).status, 0)
        << dat << " is not " << txt << " in CP866";
  }
  // The full dictionary: over a million forms, from hunspell-ru.
  EXPECT_GT(read_file(data() / "dict.dat").size(), 10'000'000u);
}

// The licence of every source of the installed dictionary, copied word for word from the
// packages it is built from (each line as it stands there, indented by one blank, blank lines
// as " ."), as their licences require.
TEST_F(PackageTest, CopyrightHoldsTheLicencesOfTheDictionarysSources) {
  const std::string copyright = read_file(usr() / "share/doc/spellcheck/copyright");
  struct Source {
    const char* package;
    const char* from;  // the first line of the part copied, or nullptr for the whole file
    const char* to;    // the first line after it
  };
  const Source sources[] = {
      {"hunspell-ru", "Copyright: 1997-2008 Alexander I. Lebedev",
       "Files: dictionaries/ru_RU/th_ru_RU"},
      {"wamerican", nullptr, nullptr},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.package);
    const fs::path theirs = fs::path("/usr/share/doc") / s.package / "copyright";
    if (!fs::exists(theirs)) {
      ADD_FAILURE() << theirs << " missing: the package is built from " << s.package;
      continue;
    }
    std::string text = read_file(theirs);
    if (s.from != nullptr) {
      const std::size_t a = text.find(s.from);
      ASSERT_NE(a, std::string::npos);
      const std::size_t b = text.find(s.to, a);
      text = text.substr(a, b - a);
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t end = std::min(text.find('\n', i), text.size());
      std::string line = text.substr(i, end - i);
      i = end + 1;
      while (!line.empty() && line.back() == ' ')
        line.pop_back();
      if (s.from != nullptr && line.empty()) continue;
      const std::string want = s.from != nullptr ? line
                               : line.empty()    ? std::string(" .")
                                                 : " " + line;
      const std::size_t found = copyright.find(want + "\n", at);
      ASSERT_NE(found, std::string::npos) << "not copied, or not in order: \"" << want << '"';
      at = found + want.size();
    }
  }
}

TEST_F(PackageTest, ProgramsAreStripped) {
  if (!have("readelf")) GTEST_SKIP() << "readelf not installed";
  for (const char* name : {"spellcheck", "spellcheck-basic"}) {
    const Result r = sh("readelf -S -W " + q(usr() / "bin" / name));
    ASSERT_EQ(r.status, 0) << name << r.output;
    EXPECT_EQ(r.output.find(".symtab"), std::string::npos) << name;
    EXPECT_EQ(r.output.find(".debug_"), std::string::npos) << name;
  }
}

TEST_F(PackageTest, ManualPagesAreGzippedWithoutNameOrTimeAndRenderWithoutWarnings) {
  const bool man = have("man");
  for (const Installed& f : kInstalled) {
    const fs::path page = usr() / f.path;
    if (page.extension() != ".gz") continue;
    const std::string gz = read_file(page);
    ASSERT_GE(gz.size(), 10u) << page;
    EXPECT_EQ(gz.substr(0, 2), "\x1f\x8b") << page;
    EXPECT_EQ(static_cast<unsigned char>(gz[3]) & 0x08, 0) << page << ": file name stored";
    EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << page << ": time stamp stored";
    if (!man || !f.path.starts_with("share/man/")) continue;
    const std::string env = "LC_ALL=C.UTF-8 MANWIDTH=80 ";
    const Result warnings = sh(env + "man --warnings -l " + q(page) + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings.status, 0) << page;
    EXPECT_EQ(warnings.output, "") << page;
    const Result text = sh(env + "man -l " + q(page) + " 2>/dev/null");
    EXPECT_NE(text.output.find("spellcheck " SC_VERSION), std::string::npos) << page;
    const bool russian = f.path.starts_with("share/man/ru/");
    EXPECT_NE(text.output.find(russian ? "ИМЯ" : "NAME"), std::string::npos) << page;
  }
  if (!man)
    GTEST_SKIP() << "man not installed: the pages' gzip headers were checked, not their text";
}

// The installed programs started in an empty directory open the pair installed beside them, the
// full Russian dictionary: everyday text shows only its misspelt word red.
TEST_F(PackageTest, InstalledCheckersCheckRealRussianFromAnEmptyDirectory) {
  const fs::path empty = tmp_ / "empty";
  fs::create_directories(empty);
  const fs::path& where = empty;
  {
    Tmux t;
    t.start(80, 25, "cd " + q(where) + " && exec " + q(usr() / "bin" / "spellcheck"));
    ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
    expect_only_red(t, kEverydaySentence, {U"сидила"}, 3);
    t.send_keys({"C-c"});
    EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
  }
  {
    // spellcheck-basic folds no capitals and keeps the punctuation on a word.
    Tmux t;
    t.start(80, 25, "cd " + q(where) + " && exec " + q(usr() / "bin" / "spellcheck-basic"));
    ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
    t.send_text("она сидила на ветке ");
    const auto red = [&](int x) { return t.cells()[2][static_cast<std::size_t>(x - 1)].fg == 1; };
    ASSERT_TRUE(Tmux::wait_for([&] { return red(5) && red(11); })) << t.screen_dump();
    ASSERT_TRUE(t.wait_for_cursor(21, 3)) << t.screen_dump();
    for (int x = 1; x <= 20; ++x)
      EXPECT_EQ(red(x), x >= 5 && x <= 11) << "column " << x << "\n" << t.screen_dump();
    t.send_keys({"C-c"});
    EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
  }
  EXPECT_TRUE(fs::is_empty(empty)) << "the checkers write no file";
}

TEST_F(PackageTest, InstalledDictionaryBuilderRuns) {
  const fs::path builder = usr() / "bin" / "spellcheck-build-dict";
  const Result usage = sh(q(builder) + " --help 2>/dev/null");
  EXPECT_EQ(usage.status, 0) << usage.output;
  EXPECT_NE(usage.output.find("usage:"), std::string::npos) << usage.output;
  if (!have("unmunch"))
    GTEST_SKIP() << "unmunch not installed (hunspell-tools): only --help was run";

  // A two-stem hunspell pair: one stem takes the plural ending.
  const fs::path dir = tmp_ / "hunspell";
  fs::create_directories(dir);
  write_file(dir / "tiny.aff", "SET UTF-8\nSFX A Y 1\nSFX A 0 ы .\n");
  write_file(dir / "tiny.dic", "2\nкот/A\nДом\n");
  const Result built =
      sh("cd " + q(dir) + " && " + q(builder) +
         " -q --no-numbers --no-letters --no-quotes --no-english -o out/dict.dat tiny 2>&1");
  ASSERT_EQ(built.status, 0) << built.output;
  const Result text = sh("iconv -f CP866 -t UTF-8 " + q(dir / "out" / "dict.dat") + " | sort");
  EXPECT_EQ(text.output, "дом\nкот\nкоты\n");
  // Beside it, the affix lists installed with the program, as spec.dat.
  EXPECT_EQ(read_file(dir / "out" / "spec.dat"), read_file(data() / "spec.dat"));
  // A word added in place, and recorded for the next build.
  const Result added = sh(q(builder) + " -q --add Сидила " + q(dir / "out") + " 2>&1");
  ASSERT_EQ(added.status, 0) << added.output;
  EXPECT_EQ(sh("iconv -f CP866 -t UTF-8 " + q(dir / "out" / "dict.dat") + " | tail -n 1").output,
            "сидила\n");
  EXPECT_EQ(read_file(dir / "out" / "added-words.txt"), "сидила\n");
  // The installed pair is never edited.
  EXPECT_NE(sh(q(builder) + " -q --add слово " + q(data()) + " 2>&1").status, 0);
}

// dpkg itself, in a root of its own: the package installs exactly its files, and removing it
// leaves nothing behind (no maintainer script, no file made at install time).
TEST_F(PackageTest, DpkgInstallsEveryFileAndRemovingThePackageRemovesThemAll) {
  const fs::path root = tmp_ / "dpkg-root";
  fs::create_directories(root / "var/lib/dpkg/info");
  fs::create_directories(root / "var/lib/dpkg/updates");
  write_file(root / "var/lib/dpkg/status", "");
  // The root has no libc6 to satisfy the dependencies, and runs no script: there is none.
  const std::string dpkg = "dpkg --root=" + q(root) +
                           " --force-depends --force-not-root --force-script-chrootless"
                           " --log=/dev/null ";
  const Result installed = sh(dpkg + "-i " + q(deb_) + " 2>&1");
  ASSERT_EQ(installed.status, 0) << installed.output;
  expect_installed(root / "usr");
  const Result listed = sh("dpkg-deb --ctrl-tarfile " + q(deb_) + " | tar -t | sort");
  EXPECT_EQ(listed.output, "./control\n./md5sums\n") << "maintainer scripts or conffiles";

  const Result removed = sh(dpkg + "--purge spellcheck 2>&1");
  ASSERT_EQ(removed.status, 0) << removed.output;
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    if (rel != "var" && rel != "var/lib" && !rel.starts_with("var/lib/dpkg")) left.insert(rel);
  }
  EXPECT_EQ(left, std::set<std::string>{});
}

TEST_F(PackageTest, CmakeInstallWorksForAnyPrefix) {
  const fs::path prefix = tmp_ / "any prefix" / "with spaces";
  const Result r = sh(std::string(SC_CMAKE) + " --install " + q(SC_BUILD_DIR) + " --prefix " +
                      q(prefix) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  expect_installed(prefix);
}

}  // namespace
}  // namespace sc::e2e
