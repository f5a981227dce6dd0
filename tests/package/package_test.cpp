// The Debian package as a user gets it: cpack builds it from this build, dpkg-deb unpacks it into
// a temporary root, and the programs run from there on the installed sample data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kRed = 1;   // SGR 31
constexpr int kGrey = 7;  // SGR 37

struct Result {
  int status = -1;
  std::string output;
};

// Runs a shell command; its standard output (and whatever it redirects there) is returned.
Result sh(const std::string& command) {
  Result run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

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
    {"share/spellcheck/dict.txt", false},
    {"share/spellcheck/affixes.txt", false},
    {"share/spellcheck/affixes-full.dat", false},
    {"share/spellcheck/affixes-full.txt", false},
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

// The code points of UTF-8 text of one- and two-byte characters (all the sample data holds).
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0xC0 && b < 0xE0 && i + 1 < s.size()) {
      out += static_cast<char32_t>(((b & 0x1F) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F));
    } else {
      out += b;
    }
  }
  return out;
}

bool small_cyrillic(char32_t c) {
  return (c >= U'а' && c <= U'я') || c == U'ё';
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
  EXPECT_EQ(field("Suggests"), "hunspell-ru, hunspell-tools");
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
    const char* txt;  // its UTF-8 source, in data/ and in share/spellcheck
  };
  const Data table[] = {
      {"dict.dat", sample_dir() / "dict.dat", "dict.txt"},
      {"spec.dat", sample_dir() / "spec.dat", "affixes.txt"},
      {"affixes-full.dat", fs::path(SC_BUILD_DIR) / "dict" / "spec.dat", "affixes-full.txt"},
  };
  for (const Data& d : table) {
    const fs::path dat = data() / d.dat;
    const fs::path txt = data() / d.txt;
    EXPECT_FALSE(read_file(dat).empty()) << dat;
    EXPECT_EQ(read_file(dat), read_file(d.built)) << dat;
    EXPECT_EQ(read_file(txt), read_file(fs::path(SC_SOURCE_DIR) / "data" / d.txt)) << txt;
    EXPECT_EQ(sh("iconv -f UTF-8 -t CP866 " + q(txt) + " | cmp -s - " + q(dat)).status, 0)
        << dat << " is not " << txt << " in CP866";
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

struct Checker {
  const char* name;
  int typed_fg;  // colour of text typed before any word is marked
};

TEST_F(PackageTest, InstalledCheckersKeepAFoundWordAndTurnAMisspeltOneRed) {
  // A word of the installed dictionary as it stands, and one no dictionary holds.
  const std::u32string dict = decode(read_file(data() / "dict.txt"));
  std::u32string found;
  for (std::size_t at = 0; at < dict.size() && found.empty();) {
    const std::size_t end = std::min(dict.find(U'\n', at), dict.size());
    const std::u32string line = dict.substr(at, end - at);
    if (line.size() >= 3 && std::all_of(line.begin(), line.end(), small_cyrillic)) found = line;
    at = end + 1;
  }
  ASSERT_FALSE(found.empty()) << "no plain word of three letters or more in dict.txt";
  const std::u32string misspelt = U"щщщщ";
  ASSERT_EQ(dict.find(misspelt), std::u32string::npos);
  std::string typed;
  for (char32_t c : found + U' ' + misspelt + U' ') {
    if (c < 0x80) {
      typed += static_cast<char>(c);
    } else {
      typed += static_cast<char>(0xC0 | (c >> 6));
      typed += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  for (const Checker checker : {Checker{"spellcheck", kGrey}, Checker{"spellcheck-basic", -1}}) {
    SCOPED_TRACE(checker.name);
    Tmux t;
    t.start(80, 25, "cd " + q(data()) + " && exec " + q(usr() / "bin" / checker.name));
    ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
    t.send_text(typed);
    // Columns from 1 on row 3: the found word, a blank, the misspelt word and its red blank.
    const int x_miss = static_cast<int>(found.size()) + 2;
    const int x_end = x_miss + static_cast<int>(misspelt.size());
    auto cell = [&](const auto& cells, int x) { return cells[2][static_cast<std::size_t>(x - 1)]; };
    ASSERT_TRUE(Tmux::wait_for([&] { return cell(t.cells(), x_end).fg == kRed; }))
        << t.screen_dump();
    const auto cells = t.cells();
    const std::u32string row = found + U' ' + misspelt + U' ';
    for (int x = 1; x <= x_end; ++x) {
      EXPECT_EQ(cell(cells, x).ch, row[static_cast<std::size_t>(x - 1)]) << "column " << x;
      EXPECT_EQ(cell(cells, x).fg, x >= x_miss ? kRed : checker.typed_fg) << "column " << x << "\n"
                                                                          << t.screen_dump();
    }
    t.send_keys({"C-c"});
    EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
  }
}

// From a directory that holds neither data file, the unpacked programs open the pair installed
// beside them (usr/share/spellcheck for usr/bin); one data file alone is an error.
TEST_F(PackageTest, InstalledCheckersOpenTheInstalledPairFromAnEmptyDirectory) {
  const fs::path empty = tmp_ / "empty";
  const fs::path half = tmp_ / "half";
  fs::create_directories(empty);
  fs::create_directories(half);
  std::ofstream(half / "spec.dat") << "*\n";
  for (const char* name : {"spellcheck", "spellcheck-basic"}) {
    const Result r = sh("cd " + q(empty) + " && printf 'word ' | " + q(usr() / "bin" / name) +
                        " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.output, "") << name;
    const Result h =
        sh("cd " + q(half) + " && " + q(usr() / "bin" / name) + " </dev/null 2>&1 >/dev/null");
    EXPECT_EQ(h.status, 1) << name;
    EXPECT_EQ(h.output, std::string(name) + ": cannot open dict.dat: No such file or directory\n");
  }
}

TEST_F(PackageTest, InstalledDictionaryBuilderRuns) {
  const fs::path builder = usr() / "bin" / "spellcheck-build-dict";
  const Result usage = sh(q(builder) + " -h 2>&1");
  EXPECT_EQ(usage.status, 2) << usage.output;
  EXPECT_NE(usage.output.find("usage:"), std::string::npos) << usage.output;
  if (!have("unmunch")) GTEST_SKIP() << "unmunch not installed (hunspell-tools): only -h was run";

  // A two-stem hunspell pair: one stem takes the plural ending.
  const fs::path dir = tmp_ / "hunspell";
  fs::create_directories(dir);
  write_file(dir / "tiny.aff", "SET UTF-8\nSFX A Y 1\nSFX A 0 ы .\n");
  write_file(dir / "tiny.dic", "2\nкот/A\nДом\n");
  const Result built = sh("cd " + q(dir) + " && " + q(builder) + " -q -o out/dict.dat tiny 2>&1");
  ASSERT_EQ(built.status, 0) << built.output;
  const Result text = sh("iconv -f CP866 -t UTF-8 " + q(dir / "out" / "dict.dat") + " | sort");
  EXPECT_EQ(text.output, "дом\nкот\nкоты\n");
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
