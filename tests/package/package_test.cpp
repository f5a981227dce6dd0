// The two Debian packages as a user gets them: cpack builds them from this build, dpkg-deb unpacks
// them into a temporary root, and the programs run from there, in an empty directory, on the data
// installed beside them; dpkg installs both into a root of its own, a normal user checks a
// sentence there, and purging both leaves no trace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/sentence.h"
#include "tests/e2e/tmux.h"
#include "tests/support.h"

namespace sc::e2e {
namespace {

namespace fs = std::filesystem;

using test::ProgramRun;
using test::run_shell;

std::string q(const fs::path& p) {
  return shell_quote(p.string());
}

bool have(const std::string& tool) {
  return run_shell("command -v " + tool + " >/dev/null").status == 0;
}

// The two packages: the programs for this architecture, the data for all.
constexpr const char* kPrograms = "spellcheck";
constexpr const char* kData = "spellcheck-data";

// Every file the packages install, relative to their prefix, the package holding it, and whether
// it is a program.
struct Installed {
  std::string_view path;
  std::string_view package;
  bool program;
};
constexpr Installed kInstalled[] = {
    {"bin/spellcheck", kPrograms, true},
    {"bin/spellcheck-basic", kPrograms, true},
    {"bin/spellcheck-build-dict", kPrograms, true},
    {"share/man/man1/spellcheck.1.gz", kPrograms, false},
    {"share/man/man1/spellcheck-basic.1.gz", kPrograms, false},
    {"share/man/man1/spellcheck-build-dict.1.gz", kPrograms, false},
    {"share/man/man5/dict.dat.5.gz", kPrograms, false},
    {"share/man/man5/spec.dat.5.gz", kPrograms, false},
    {"share/man/ru/man1/spellcheck.1.gz", kPrograms, false},
    {"share/man/ru/man1/spellcheck-basic.1.gz", kPrograms, false},
    {"share/man/ru/man1/spellcheck-build-dict.1.gz", kPrograms, false},
    {"share/man/ru/man5/dict.dat.5.gz", kPrograms, false},
    {"share/man/ru/man5/spec.dat.5.gz", kPrograms, false},
    {"share/doc/spellcheck/copyright", kPrograms, false},
    {"share/doc/spellcheck/changelog.Debian.gz", kPrograms, false},
    {"share/lintian/overrides/spellcheck", kPrograms, false},
    {"share/locale/ru/LC_MESSAGES/spellcheck.mo", kPrograms, false},
    {"share/spellcheck/dict.dat", kData, false},
    {"share/spellcheck/spec.dat", kData, false},
    {"share/spellcheck/counts.dat", kData, false},
    {"share/spellcheck/affixes-full.txt", kData, false},
    {"share/spellcheck/sample/dict.dat", kData, false},
    {"share/spellcheck/sample/spec.dat", kData, false},
    {"share/spellcheck/sample/dict.txt", kData, false},
    {"share/spellcheck/sample/affixes.txt", kData, false},
    {"share/doc/spellcheck-data/copyright", kData, false},
    {"share/doc/spellcheck-data/changelog.Debian.gz", kData, false},
    {"share/lintian/overrides/spellcheck-data", kData, false},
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
    tmp_dir_.emplace();
    tmp_ = tmp_dir_->path();
    if (tmp_.empty()) {
      failure_ = "cannot make a temporary directory";
      return;
    }
    const ProgramRun cpack = run_shell(std::string(SC_CPACK) + " --config " +
                                       q(fs::path(SC_BUILD_DIR) / "CPackConfig.cmake") + " -B " +
                                       q(tmp_ / "out") + " 2>&1");
    if (cpack.status != 0) {
      failure_ = "cpack failed:\n" + cpack.out;
      return;
    }
    for (const auto& entry : fs::directory_iterator(tmp_ / "out")) {
      if (entry.path().extension() != ".deb") continue;
      const std::string name = entry.path().filename().string();
      (name.starts_with(std::string(kData) + "_") ? data_deb_ : programs_deb_) = entry.path();
    }
    if (programs_deb_.empty() || data_deb_.empty()) {
      failure_ = "cpack did not write both .deb files:\n" + cpack.out;
      return;
    }
    for (const fs::path& deb : {programs_deb_, data_deb_}) {
      const ProgramRun unpack =
          run_shell("dpkg-deb -x " + q(deb) + " " + q(tmp_ / "root") + " 2>&1");
      if (unpack.status != 0) failure_ = "dpkg-deb -x failed:\n" + unpack.out;
    }
  }

  static void TearDownTestSuite() { tmp_dir_.reset(); }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "package test skipped: " << skip_;
    ASSERT_TRUE(failure_.empty()) << failure_;
  }

  static fs::path usr() { return tmp_ / "root" / "usr"; }
  static fs::path data() { return usr() / "share" / "spellcheck"; }

  static const fs::path& deb(std::string_view package) {
    return package == kData ? data_deb_ : programs_deb_;
  }

  static inline std::optional<test::TempDir> tmp_dir_;
  static inline fs::path tmp_;
  static inline fs::path programs_deb_;
  static inline fs::path data_deb_;
  static inline std::string skip_;
  static inline std::string failure_;
};

// A control field of a .deb, without its final line feed.
std::string field(const fs::path& deb, const char* name) {
  ProgramRun r = run_shell("dpkg-deb -f " + q(deb) + " " + name);
  EXPECT_EQ(r.status, 0) << deb << " " << name;
  while (!r.out.empty() && r.out.back() == '\n')
    r.out.pop_back();
  return r.out;
}

TEST_F(PackageTest, ControlNamesEachPackageItsArchitectureAndDependencies) {
  std::string arch = run_shell("dpkg --print-architecture").out;
  while (!arch.empty() && arch.back() == '\n')
    arch.pop_back();
  struct Control {
    const char* package;
    std::string architecture;
    const char* summary;
  };
  const Control table[] = {
      {kPrograms, arch, "interactive as-you-type spelling checker for Russian text"},
      {kData, "all", "Russian dictionary for the spellcheck spelling checker"},
  };
  for (const Control& c : table) {
    SCOPED_TRACE(c.package);
    const fs::path& d = deb(c.package);
    EXPECT_EQ(field(d, "Package"), c.package);
    EXPECT_EQ(field(d, "Version"), SC_DEB_VERSION);
    EXPECT_EQ(field(d, "Source"), "spellcheck");
    EXPECT_EQ(field(d, "Section"), "text");
    EXPECT_EQ(field(d, "Architecture"), c.architecture);
    const std::string description = field(d, "Description");
    EXPECT_EQ(description.substr(0, description.find('\n')), c.summary);
    EXPECT_EQ(d.filename().string(),
              std::string(c.package) + "_" SC_DEB_VERSION "_" + c.architecture + ".deb");
  }
  EXPECT_EQ(field(programs_deb_, "Suggests"),
            "hunspell-ru, hunspell-tools, hunspell-en-us, wamerican");
  // The data of exactly this version, and the run-time libraries computed by dpkg-shlibdeps
  // from the programs, not written by hand.
  const std::string depends = field(programs_deb_, "Depends");
  EXPECT_EQ(depends.rfind("spellcheck-data (= " SC_DEB_VERSION "), gettext-base, ", 0), 0u)
      << depends;
  EXPECT_NE(depends.find("libc6 (>="), std::string::npos) << depends;
  EXPECT_NE(depends.find("libstdc++6 (>="), std::string::npos) << depends;
  EXPECT_EQ(field(data_deb_, "Depends"), "");
}

// Each package holds its own files and nothing else.
TEST_F(PackageTest, EachPackageHoldsItsOwnFiles) {
  for (const char* package : {kPrograms, kData}) {
    SCOPED_TRACE(package);
    std::set<std::string> want;
    for (const Installed& f : kInstalled)
      if (f.package == package) want.insert("./usr/" + std::string(f.path));
    const ProgramRun listed =
        run_shell("dpkg-deb --fsys-tarfile " + q(deb(package)) + " | tar -t | grep -v '/$'");
    ASSERT_EQ(listed.status, 0) << listed.out;
    std::set<std::string> got;
    for (std::size_t i = 0; i < listed.out.size();) {
      const std::size_t end = listed.out.find('\n', i);
      got.insert(listed.out.substr(i, end - i));
      i = end + 1;
    }
    EXPECT_EQ(got, want);
  }
}

// Each package's changelog opens with the entry of the version it carries.
TEST_F(PackageTest, EachChangelogBeginsWithTheVersionOfItsPackage) {
  for (const char* package : {kPrograms, kData}) {
    const fs::path changelog = usr() / "share/doc" / package / "changelog.Debian.gz";
    const ProgramRun first = run_shell("zcat " + q(changelog) + " | head -n 1");
    EXPECT_EQ(first.out.rfind("spellcheck (" SC_DEB_VERSION ") ", 0), 0u)
        << package << ": " << first.out;
  }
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
    EXPECT_EQ(run_shell("iconv -f UTF-8 -t CP866 " + q(txt) + " | cmp -s - " + q(dat)).status, 0)
        << dat << " is not " << txt << " in CP866";
  }
  // The full dictionary: over a million forms, from hunspell-ru.
  EXPECT_GT(read_file(data() / "dict.dat").size(), 10'000'000u);
}

// The licence of every source of the installed dictionary, copied word for word from the
// packages it is built from (each line as it stands there, indented by one blank, blank lines
// as " ."), as their licences require.
TEST_F(PackageTest, CopyrightHoldsTheLicencesOfTheDictionarysSources) {
  EXPECT_NE(read_file(usr() / "share/doc/spellcheck/copyright").find("License: Expat\n Permission"),
            std::string::npos);
  const std::string copyright = read_file(usr() / "share/doc/spellcheck-data/copyright");
  struct Source {
    const char* package;
    const char* from;  // the first line of the part copied, or nullptr for the whole file
    const char* to;    // the first line after it
  };
  const Source sources[] = {
      {"hunspell-ru", "Copyright: 1997-2008 Alexander I. Lebedev",
       "Files: dictionaries/ru_RU/th_ru_RU"},
      {"wamerican", nullptr, nullptr},
      {"hunspell-en-us", nullptr, nullptr},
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
    const ProgramRun r = run_shell("readelf -S -W " + q(usr() / "bin" / name));
    ASSERT_EQ(r.status, 0) << name << r.out;
    EXPECT_EQ(r.out.find(".symtab"), std::string::npos) << name;
    EXPECT_EQ(r.out.find(".debug_"), std::string::npos) << name;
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
    const ProgramRun warnings =
        run_shell(env + "man --warnings -l " + q(page) + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings.status, 0) << page;
    EXPECT_EQ(warnings.out, "") << page;
    const ProgramRun text = run_shell(env + "man -l " + q(page) + " 2>/dev/null");
    EXPECT_NE(text.out.find("spellcheck " SC_VERSION), std::string::npos) << page;
    const bool russian = f.path.starts_with("share/man/ru/");
    EXPECT_NE(text.out.find(russian ? "ИМЯ" : "NAME"), std::string::npos) << page;
  }
  if (!man)
    GTEST_SKIP() << "man not installed: the pages' gzip headers were checked, not their text";
}

// The programs of usr started by user (a command prefix, or none) in an empty directory open the
// pair installed beside them, the full Russian dictionary: everyday text shows only its misspelt
// word red, and no file is written.
void expect_only_the_slip_red(const fs::path& usr, const fs::path& empty, const std::string& user) {
  {
    Tmux t;
    t.start(80, 25, "cd " + q(empty) + " && exec " + user + q(usr / "bin" / "spellcheck"));
    ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
    expect_only_red(t, kEverydaySentence, {U"сидила"}, 3);
    t.send_keys({"C-c"});
    EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
  }
  {
    // spellcheck-basic folds no capitals and keeps the punctuation on a word.
    Tmux t;
    t.start(80, 25, "cd " + q(empty) + " && exec " + user + q(usr / "bin" / "spellcheck-basic"));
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

TEST_F(PackageTest, InstalledCheckersCheckRealRussianFromAnEmptyDirectory) {
  const fs::path empty = tmp_ / "empty";
  fs::create_directories(empty);
  expect_only_the_slip_red(usr(), empty, "");
}

TEST_F(PackageTest, InstalledDictionaryBuilderRuns) {
  const fs::path builder = usr() / "bin" / "spellcheck-build-dict";
  const ProgramRun usage = run_shell(q(builder) + " --help 2>/dev/null");
  EXPECT_EQ(usage.status, 0) << usage.out;
  EXPECT_NE(usage.out.find("usage:"), std::string::npos) << usage.out;
  if (!have("unmunch"))
    GTEST_SKIP() << "unmunch not installed (hunspell-tools): only --help was run";

  // A two-stem hunspell pair: one stem takes the plural ending.
  const fs::path dir = tmp_ / "hunspell";
  fs::create_directories(dir);
  write_file(dir / "tiny.aff", "SET UTF-8\nSFX A Y 1\nSFX A 0 ы .\n");
  write_file(dir / "tiny.dic", "2\nкот/A\nДом\n");
  const ProgramRun built =
      run_shell("cd " + q(dir) + " && " + q(builder) +
                " -q --no-numbers --no-letters --no-quotes --no-english -o out/dict.dat tiny 2>&1");
  ASSERT_EQ(built.status, 0) << built.out;
  const ProgramRun text =
      run_shell("iconv -f CP866 -t UTF-8 " + q(dir / "out" / "dict.dat") + " | sort");
  EXPECT_EQ(text.out, "дом\nкот\nкоты\n");
  // Beside it, the affix lists installed with the program, as spec.dat.
  EXPECT_EQ(read_file(dir / "out" / "spec.dat"), read_file(data() / "spec.dat"));
  // A word added in place, and recorded for the next build.
  const ProgramRun added = run_shell(q(builder) + " -q --add Сидила " + q(dir / "out") + " 2>&1");
  ASSERT_EQ(added.status, 0) << added.out;
  EXPECT_EQ(
      run_shell("iconv -f CP866 -t UTF-8 " + q(dir / "out" / "dict.dat") + " | tail -n 1").out,
      "сидила\n");
  EXPECT_EQ(read_file(dir / "out" / "added-words.txt"), "сидила\n");
  // The installed pair is never edited.
  EXPECT_NE(run_shell(q(builder) + " -q --add слово " + q(data()) + " 2>&1").status, 0);
}

// dpkg itself, in a root of its own: the programs alone are refused for want of their data; both
// install exactly their files, a normal user checks a sentence with them, and purging both leaves
// nothing behind (no maintainer script, no file made at install time).
TEST_F(PackageTest, DpkgInstallsBothANormalUserChecksAndAddsWordsPurgingLeavesNothing) {
  const fs::path root = tmp_ / "dpkg-root";
  fs::create_directories(root / "var/lib/dpkg/info");
  fs::create_directories(root / "var/lib/dpkg/updates");
  write_file(root / "var/lib/dpkg/status", "");
  const std::string dpkg =
      "dpkg --root=" + q(root) + " --force-not-root --force-script-chrootless --log=/dev/null ";
  const ProgramRun alone = run_shell(dpkg + "-i " + q(programs_deb_) + " 2>&1");
  EXPECT_NE(alone.status, 0) << alone.out;
  EXPECT_NE(alone.out.find("spellcheck-data"), std::string::npos) << alone.out;
  ASSERT_EQ(run_shell(dpkg + "--purge spellcheck 2>&1").status, 0);

  // The root has no libc6 to satisfy the libraries, and runs no script: there is none.
  const ProgramRun installed =
      run_shell(dpkg + "--force-depends -i " + q(programs_deb_) + " " + q(data_deb_) + " 2>&1");
  ASSERT_EQ(installed.status, 0) << installed.out;
  expect_installed(root / "usr");
  for (const fs::path& d : {programs_deb_, data_deb_}) {
    const ProgramRun listed = run_shell("dpkg-deb --ctrl-tarfile " + q(d) + " | tar -t | sort");
    EXPECT_EQ(listed.out, "./control\n./md5sums\n") << d << ": maintainer scripts or conffiles";
  }

  // Run as root, the test checks as nobody, in a directory of nobody's own, which is its home.
  const fs::path empty = tmp_ / "nobody";
  fs::create_directories(empty);
  std::string user = "env -u XDG_DATA_HOME HOME=" + q(empty) + " ";
  if (geteuid() == 0) {
    if (!have("setpriv")) GTEST_SKIP() << "setpriv (util-linux) not installed: no normal user";
    fs::permissions(tmp_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(chown(empty.c_str(), 65534, 65534), 0);
    user += "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";
  }
  expect_only_the_slip_red(root / "usr", empty, user);
  // Words of one's own, added by the same user: a word, and a word with the forms of a model.
  const std::string checker = user + q(root / "usr/bin/spellcheck");
  const ProgramRun added = run_shell("cd " + q(empty) + " && " + checker + " --add шмурдяк 2>&1");
  EXPECT_EQ(added.status, 0) << added.out;
  const ProgramRun liked =
      run_shell("cd " + q(empty) + " && " + checker + " --add шмурдюк --like кулак 2>&1");
  EXPECT_EQ(liked.status, 0) << liked.out;
  EXPECT_NE(liked.out.find("шмурдюками"), std::string::npos) << liked.out;
  const ProgramRun listed =
      run_shell("cd " + q(empty) + " && printf 'шмурдяк шмурдюка шмурдюками\\n' | " + checker +
                " --list 2>&1");
  EXPECT_EQ(listed.status, 0) << listed.out;
  EXPECT_EQ(listed.out, "");
  EXPECT_TRUE(fs::exists(empty / ".local/share/spellcheck/words"));
  fs::remove_all(empty);

  const ProgramRun removed = run_shell(dpkg + "--purge spellcheck spellcheck-data 2>&1");
  ASSERT_EQ(removed.status, 0) << removed.out;
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    if (rel != "var" && rel != "var/lib" && !rel.starts_with("var/lib/dpkg")) left.insert(rel);
  }
  EXPECT_EQ(left, std::set<std::string>{});
  EXPECT_EQ(run_shell("dpkg --root=" + q(root) + " -l 2>/dev/null | grep '^[a-z][a-z] '").out, "");
}

TEST_F(PackageTest, CmakeInstallWorksForAnyPrefix) {
  const fs::path prefix = tmp_ / "any prefix" / "with spaces";
  const ProgramRun r = run_shell(std::string(SC_CMAKE) + " --install " + q(SC_BUILD_DIR) +
                                 " --prefix " + q(prefix) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  expect_installed(prefix);
}

}  // namespace
}  // namespace sc::e2e
